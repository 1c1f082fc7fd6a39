#pragma once

// Stages [3f] and [3g]: the grouped BOM CSV and the netlist JSON. Both go through the checked
// writer (checkedwrite.h), so a failure leaves no partial file and names its cause.

#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "phase3/records.h"

namespace phase3 {

struct BomCsvGroup
{
    std::string className;
    std::string value;                   // empty when the detections carry no value
    std::vector<std::string> references; // detection order, duplicates kept
};

// Natural-order key of a reference: (letters, number, optional one-letter suffix).
using RefdesKey = std::tuple<std::string, int, std::string>;

void emitBom(const std::vector<Detection>& detections, const std::filesystem::path& path);
void emitNetlist(const std::vector<DetectedNet>& nets, const std::vector<Detection>& detections,
                 const std::filesystem::path& path);

// One CSV line, fields quoted where needed, ended by CR LF.
std::ostream& writeCsvRow(std::ostream& out, const std::vector<std::string>& fields);
// A field as written: quoted, quotes doubled, when it holds a comma, quote or line break; a field
// a spreadsheet would take for a formula after a single quote inside the quotes, so that it is
// shown as text (the same rule as the program's BOM CSV writer).
std::string csvQuote(const std::string& field);

RefdesKey parseRefdesKey(const std::string& reference);
bool lessRefdesNatural(const std::string& a, const std::string& b);
bool compareBomGroups(const BomCsvGroup* a, const BomCsvGroup* b);

// Nets of the same name are one net: members (without repeats) and polylines of later
// namesakes join the first, which keeps its position.
std::vector<DetectedNet> mergeNetsByName(std::vector<DetectedNet> nets);

} // namespace phase3
