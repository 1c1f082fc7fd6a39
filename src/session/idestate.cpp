/*
 * Converts the window's view state to a JSON object and back, using the same keys in both
 * directions. Byte arrays travel as base64 text, since JSON has no binary type. Reading checks the
 * type of each value before using it, so a damaged entry costs only its own field and never fails
 * the load.
 */
#include "session/idestate.h"

#include "model/gridsnap.h"

#include <QJsonArray>
#include <QJsonValue>

namespace {

QString toBase64Text(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray fromBase64Value(const QJsonValue& value)
{
    if (!value.isString())
        return {};
    return QByteArray::fromBase64(value.toString().toLatin1());
}

// A number stored as text, such as "1.5", is not a JSON number and gives the fallback.
double numberOr(const QJsonValue& value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

} // namespace

QJsonObject ideStateToJson(const IdeState& state)
{
    QJsonObject o;
    o.insert(QLatin1String("main_geometry"), toBase64Text(state.mainGeometry));
    o.insert(QLatin1String("dock_state"), toBase64Text(state.dockState));
    o.insert(QLatin1String("zoom"), state.zoom);
    o.insert(QLatin1String("scene_center_x"), state.sceneCenterX);
    o.insert(QLatin1String("scene_center_y"), state.sceneCenterY);
    o.insert(QLatin1String("active_tool"), state.activeTool);
    o.insert(QLatin1String("dark_mode"), state.darkMode);
    QJsonObject bom;
    bom.insert(QLatin1String("header_state"), toBase64Text(state.bomHeaderState));
    o.insert(QLatin1String("bom"), bom);
    o.insert(QLatin1String("recents"), QJsonArray::fromStringList(state.recents));
    // Leaving the key out stands for no grid: the reader turns a missing key back into 0.
    if (state.gridMm > 0.0)
        o.insert(QLatin1String("grid_mm"), state.gridMm);
    return o;
}

void readIdeStateJson(const QJsonObject& o, IdeState& state, QString* warning)
{
    state.mainGeometry = fromBase64Value(o.value(QLatin1String("main_geometry")));
    state.dockState = fromBase64Value(o.value(QLatin1String("dock_state")));
    state.zoom = numberOr(o.value(QLatin1String("zoom")), 1.0);
    state.sceneCenterX = numberOr(o.value(QLatin1String("scene_center_x")), 0.0);
    state.sceneCenterY = numberOr(o.value(QLatin1String("scene_center_y")), 0.0);
    const QJsonValue tool = o.value(QLatin1String("active_tool"));
    state.activeTool = tool.isString() ? tool.toString() : QString();
    const QJsonValue dark = o.value(QLatin1String("dark_mode"));
    state.darkMode = dark.isBool() ? dark.toBool() : false;
    // toObject() gives an empty object when "bom" is missing or of another type, so the header
    // state below ends up empty.
    const QJsonObject bom = o.value(QLatin1String("bom")).toObject();
    state.bomHeaderState = fromBase64Value(bom.value(QLatin1String("header_state")));
    // Entries that are not strings are skipped; the others keep their order and their duplicates.
    for (const QJsonValue& v : o.value(QLatin1String("recents")).toArray()) {
        if (v.isString())
            state.recents.append(v.toString());
    }
    state.gridMm = numberOr(o.value(QLatin1String("grid_mm")), 0.0);
    // 0 means no grid is stored, so it passes without a warning; a negative value still reaches
    // the check.
    if (state.gridMm != 0.0 && !isOfferedGridMm(state.gridMm)) {
        if (warning)
            *warning = QStringLiteral("The project's grid of %1 mm is outside the grids offered (%2 to %3 mm) and was "
                                      "not used; the drawing keeps the grid of the settings.")
                           .arg(state.gridMm)
                           .arg(kMinGridMm)
                           .arg(kMaxGridMm);
        // With the grid back at 0, the next ideStateToJson writes no "grid_mm", so the refused
        // value is not stored again.
        state.gridMm = 0.0;
    }
}
