/*
 * Holds one fixed parts table as CSV and returns it as UTF-8 bytes, with a heading line before the
 * rows and only the MPN of the 10k resistors left to the caller.
 */
#pragma once

#include <QByteArray>
#include <QString>

// Thirty parts as a spreadsheet exports them: quoted commas, µ and Ω in values, a voltage
// after "|", references listed twice, and ground and supply ports. `resistorMpn` fills the MPN
// column of R1 and R2 (empty by default).
inline QByteArray thirtyPartBomCsv(const QString& resistorMpn = QString())
{
    // The literal is split after some \xb5 escapes because a following F or 2 would be read as a
    // further hex digit. R1 comes back unchanged as the last row, while the second R5 differs from
    // the first in value and footprint.
    static const char* const kText =
        "Reference,Class,Value,MPN,Symbol,Library,Footprint,Description,Datasheet,MfgId,Website,X,Y,Rotation,Mirrored\n"
        "R1,resistor,10k,%1,,,R_0603,\"RES 10k, 1%, 0603\",,,,,,,\n"
        "R2,resistor,10k,%1,,,R_0603,\"RES 10k, 1%, 0603\",,,,,,,\n"
        "R3,resistor,4k7,,,,R_0603,,,,,,,,\n"
        "R4,resistor,4.7k\xce\xa9,,,,R_0603,,,,,,,,\n"
        "R5,resistor,\"100\xce\xa9, 1/4W\",,,,R_1206,,,,,,,,\n"
        "R5,resistor,100\xce\xa9,,,,R_0603,,,,,,,,\n"
        "R10,resistor,1M,,,,R_0603,,,,,,,,\n"
        "C1,capacitor,100n|50V,,,,C_0603,,,,,,,,\n"
        "C2,capacitor,100n|50V,,,,C_0603,,,,,,,,\n"
        "C3,capacitor,4.7\xc2\xb5"
        "F,,,,C_0805,,,,,,,,\n"
        "C4,capacitor,\"10\xc2\xb5"
        "F, X5R\",,,,C_1206,,,,,,,,\n"
        "C5,capacitor,1n5,,,,C_0603,,,,,,,,\n"
        "L1,inductor,10\xc2\xb5H,,,,L_1210,,,,,,,,\n"
        "L2,inductor,2\xc2\xb5"
        "2,,,,L_0805,,,,,,,,\n"
        "D1,diode-uni,1N4148,,,,SOD-123,,,,,,,,\n"
        "D2,led,red,,,,LED_0603,,,,,,,,\n"
        "Q1,transistor,2N3904,,,,TO-92,,,,,,,,\n"
        "Q2,npn,BC847,,,,SOT-23,,,,,,,,\n"
        "U1,ic,NE555,,,,SOIC-8,,,,,,,,\n"
        "U2,ic,\"LM358, dual\",,,,SOIC-8,,,,,,,,\n"
        "J1,connector,Conn_01x02,,,,PinHeader_1x02,,,,,,,,\n"
        "F1,fuse,500mA,,,,F_1206,,,,,,,,\n"
        "Y1,crystal,16MHz,,,,HC49,,,,,,,,\n"
        "SW1,switch,Push,,,,SW_PUSH_6mm,,,,,,,,\n"
        "#PWR01,gnd,GND,,,,,,,,,,,,\n"
        "#PWR02,gnd,GND,,,,,,,,,,,,\n"
        "#PWR03,pwr,+3V3,,,,,,,,,,,,\n"
        "#PWR04,pwr,+5V,,,,,,,,,,,,\n"
        "#PWR05,gnd,GND,,,,,,,,,,,,\n"
        "R1,resistor,10k,%1,,,R_0603,\"RES 10k, 1%, 0603\",,,,,,,\n";
    // arg() fills all three %1 marks, both R1 rows and R2. The percent sign in "1%," stays because
    // no digit follows it.
    return QString::fromUtf8(kText).arg(resistorMpn).toUtf8();
}
