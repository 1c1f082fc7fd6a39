#pragma once

#include "helpers_panels.h"

#include "panels/propertydock.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace paneltest {

// Answers the next modal dialog: `answer` runs on it once it is shown.
void answerNextModal(std::function<void(QWidget*)> answer);

// Replaces the text of a line edit as a user would and presses Return.
void typeAndReturn(QWidget* edit, const QString& text);

// A property dock over the fixture's scene and library. The document:
//  0 R1 resistor 10k on Device:R       1 R2 resistor 10k on Device:R
//  2 U1 ic, value "~", unit 2 of Custom:DUAL
//  3 X1 connector, no symbol; its BOM entry has MPN CONN-123, datasheet "~" and a website
//  4 C1 capacitor 4k7, no symbol, mirrored, rotation 450, label side Free
class PropertyDockTest : public PanelTest
{
protected:
    void SetUp() override;
    void select(const QList<int>& indices);

    template <typename T> T* child(const char* name) const
    {
        T* w = dock->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    std::unique_ptr<PropertyDock> dock;
};

} // namespace paneltest
