/*
 * Exercises the renaming of a three-pin active part's pins to D/S/G or C/E/B, and the test for
 * supply net names that the choice depends on. Each case builds detections by hand, passes the
 * whole vector to phase3::remapActivePins, which edits it in place, and compares one string from
 * describe(). That string holds pin names, edges and net entries together, so a rename that
 * reaches the pins but not the maps keyed by pin number shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include "phase3/pinremap.h"

namespace {

struct PinSpec
{
    std::string number;
    double x, y;
    // No value here still makes an entry in pinEdge, which describe() prints as "-"; a net with no
    // value makes no entry in pinNet.
    std::optional<std::string> edge;
    std::optional<std::string> net;
};

// The box is fixed at (100,100) to (150,180), so the rows place pins on its border by hand: x 100
// is left, x 150 right, y 100 top and y 180 bottom.
phase3::Detection device(const std::string& cls, const std::vector<PinSpec>& pins,
                         std::optional<std::string> ref = "Q1")
{
    phase3::Detection d;
    d.className = cls;
    d.refdes = std::move(ref);
    d.x1 = 100;
    d.y1 = 100;
    d.x2 = 150;
    d.y2 = 180;
    for (const PinSpec& p : pins) {
        phase3::DetectionPin pin;
        pin.number = p.number;
        pin.x = p.x;
        pin.y = p.y;
        d.pins.push_back(pin);
        d.pinEdge[p.number] = p.edge;
        if (p.net)
            d.pinNet[p.number] = *p.net;
    }
    return d;
}

phase3::Detection supplySymbol(const std::string& ref)
{
    phase3::Detection d;
    d.className = "pwr";
    d.refdes = ref;
    return d;
}

// "number@edge" for each pin in order, and "number=net" for each net entry.
std::string describe(const phase3::Detection& d)
{
    std::string s;
    for (const auto& p : d.pins) {
        const auto e = d.pinEdge.find(p.number);
        s += p.number + "@" + (e != d.pinEdge.end() && e->second ? *e->second : "-") + " ";
    }
    // pinNet is an ordered map, so its entries come out by pin name and not in pin order: pins D,
    // S, G print as D, G, S. The trailing space belongs to the expected strings.
    for (const auto& [pin, net] : d.pinNet)
        s += pin + "=" + net + " ";
    return s;
}

} // namespace

// The set decides about "+5v", which matches "+5V" whatever its case, and about "+12V", which is
// not listed and is rejected. Names such as "vcc", "AVDD" and "VIN2" pass without being listed.
TEST(PinRemap, SupplyNetNames)
{
    const std::set<std::string> refs = {"+5V"};
    const struct
    {
        std::optional<std::string> name;
        bool supply;
    } cases[] = {
        {std::nullopt, false}, {"", false},           {"GND", false},    {"gnd", false}, {"AGND", false},
        {"+5v", true},         {"vcc", true},         {"VCC_3V3", true}, {"AVDD", true}, {"VIN2", true},
        {"V+", true},          {"Net-(R1-2)", false}, {"VSUPPLY", true}, {"vbus", true}, {"+12V", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(phase3::isSupplyNetName(c.name, refs), c.supply) << c.name.value_or("<none>");
}

// The pin alone on its axis becomes the gate or base. Of the other two, the one on a supply net
// becomes D or C; when neither or both are on supplies, the left or top one does. In the second
// row pin 2 sits on "vcc" at the right, so it becomes D and the left pin S.
TEST(PinRemap, RolesFollowSidesSupplyAndPosition)
{
    const struct
    {
        const char* what;
        phase3::Detection d;
        std::vector<phase3::Detection> others;
        std::string expected;
    } cases[] = {
        {"mosfet left/right/top, no supply",
         device("mosfet",
                {{"1", 100, 140, "left", "Net-(Q1-1)"}, {"2", 150, 140, "right", "N2"}, {"3", 125, 100, "top", "N3"}}),
         {},
         "D@left S@right G@top D=Net-(Q1-1) G=N3 S=N2 "},
        {"right pin on vcc",
         device("mosfet",
                {{"1", 100, 140, "left", "N1"}, {"2", 150, 140, "right", "vcc"}, {"3", 125, 100, "top", "N3"}}),
         {},
         "S@left D@right G@top D=vcc G=N3 S=N1 "},
        {"bjt bottom pin on a supply symbol's name",
         device("bjt", {{"1", 125, 100, "top", "N1"}, {"2", 125, 180, "bottom", "+5v"}, {"3", 100, 140, "left", "N3"}}),
         {supplySymbol("+5V")},
         "E@top C@bottom B@left B=N3 C=+5v E=N1 "},
        {"GND and AGND are no supplies: the top pin leads",
         device("transistor",
                {{"1", 125, 180, "bottom", "GND"}, {"2", 125, 100, "top", "AGND"}, {"3", 100, 140, "left", "N3"}}),
         {},
         "S@bottom D@top G@left D=AGND G=N3 S=GND "},
        {"both on supplies: the left pin leads",
         device("transistor",
                {{"1", 150, 140, "right", "VCC"}, {"2", 100, 140, "left", "VDD"}, {"3", 125, 180, "bottom", "N3"}}),
         {},
         "S@right D@left G@bottom D=VDD G=N3 S=VCC "},
        {"already named as the rules would",
         device("transistor",
                {{"D", 125, 100, "top", "N1"}, {"S", 125, 180, "bottom", "N2"}, {"G", 100, 140, "left", "N3"}}),
         {},
         "D@top S@bottom G@left D=N1 G=N3 S=N2 "},
        {"all pins horizontal: unchanged",
         device("transistor",
                {{"1", 100, 120, "left", "N1"}, {"2", 100, 160, "left", "N2"}, {"3", 150, 140, "right", "N3"}}),
         {},
         "1@left 2@left 3@right 1=N1 2=N2 3=N3 "},
        {"a pin without an edge: unchanged",
         device("transistor",
                {{"1", 100, 140, "left", "N1"},
                 {"2", 150, 140, "right", "N2"},
                 {"3", 125, 100, std::nullopt, std::nullopt}}),
         {},
         "1@left 2@right 3@- 1=N1 2=N2 "},
        {"capitalised class: unchanged",
         device("Transistor",
                {{"1", 100, 140, "left", "N1"}, {"2", 150, 140, "right", "N2"}, {"3", 125, 100, "top", "N3"}}),
         {},
         "1@left 2@right 3@top 1=N1 2=N2 3=N3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The part goes in last so that dets.back() finds it, with or without a supply symbol
        // before it.
        std::vector<phase3::Detection> dets = c.others;
        dets.push_back(c.d);
        phase3::remapActivePins(dets);
        EXPECT_EQ(describe(dets.back()), c.expected);
    }
}

// Four pins leave the part untouched, and that part does not stop the next one in the same vector
// from being remapped.
TEST(PinRemap, FourPinsOrNoReferenceStillFollowTheRules)
{
    std::vector<phase3::Detection> dets = {
        device("mosfet",
               {{"1", 100, 140, "left", "N1"},
                {"2", 150, 140, "right", "N2"},
                {"3", 125, 100, "top", "N3"},
                {"4", 125, 180, "bottom", "N4"}}),
        device("mosfet", {{"1", 100, 140, "left", "N1"}, {"2", 150, 140, "right", "N2"}, {"3", 125, 100, "top", "N3"}},
               std::nullopt),
    };
    phase3::remapActivePins(dets);
    EXPECT_EQ(describe(dets[0]), "1@left 2@right 3@top 4@bottom 1=N1 2=N2 3=N3 4=N4 ");
    // The remap itself does not need a reference; only the driver's net renaming does.
    EXPECT_EQ(describe(dets[1]), "D@left S@right G@top D=N1 G=N3 S=N2 ");
}
