/*
 * Walks the texts of a document and reports the first one longer than the bound. A TextCheck
 * carries the state of one walk: its methods visit parts, nets, BOM entries, the title block and
 * annotations, and hand the texts to check(), which keeps the first problem and ignores what
 * follows. The free functions run such walks over a sheet, the content of one netlist file or a
 * whole project and return the message. The order of the visits therefore decides which text is
 * named when several are too long.
 */
#include "model/documenttext.h"

#include "model/filenumbers.h"
#include "model/netlistload.h"
#include "model/project.h"

#include <utility>

namespace {

// Collects the first text past the bound; later checks are skipped once one is found. The name
// of a text is only put together for the one past it: the check runs over every text of every
// load and save.
class TextCheck
{
public:
    // The message doubles as the state of the walk, so a problem must never be stored as an empty
    // string.
    bool found() const { return !m_problem.isEmpty(); }
    QString problem() const { return m_problem; }

    // `owner` names what holds the text ("component \"R1\""), `what` the text itself.
    template <typename Owner> void check(const Owner& owner, const char* what, const QString& text)
    {
        // A text of exactly the bound passes; one character more is a problem.
        if (found() || text.size() <= kMaxFileTextLength)
            return;
        // The parts are joined without a space, so `what` brings its own leading one after an
        // owner: component "R1", " value" and 100,001 characters give: component "R1" value:
        // 100001 characters long (at most 100000).
        m_problem = owner() + QLatin1String(what) + QStringLiteral(": ") + fileTextProblem(text.size());
    }
    // For texts that stand alone in the document. With no owner in front, `what` starts without a
    // space here.
    void check(const char* what, const QString& text)
    {
        check([] { return QString(); }, what, text);
    }
    // A name for messages, cut short: it may itself be the long text.
    static QString quoted(const QString& name) { return QLatin1Char('"') + name.left(40) + QLatin1Char('"'); }

    void component(const Component& c)
    {
        // Captures the part by reference and is called only inside check(), while the part is
        // still there.
        const auto who = [&c] { return QStringLiteral("component ") + quoted(c.refdes); };
        // std::pair turns the literals into const char*, so names of different lengths fit one
        // list, and the texts go in as pointers, so no QString is copied for it. A new text field
        // of a part has to be added here to be bounded.
        for (const auto& [what, text] :
             {std::pair{" reference", &c.refdes}, std::pair{" value", &c.value}, std::pair{" class", &c.cls},
              std::pair{" symbol", &c.symbolRef}, std::pair{" MPN", &c.ownMpn},
              std::pair{" MPN field name", &c.mpnField}, std::pair{" voltage", &c.voltage},
              std::pair{" device", &c.deviceName}, std::pair{" uuid", &c.uuid},
              std::pair{" link", &c.mouserUrlOverride}, std::pair{" fetch status", &c.fetchStatus},
              std::pair{" orientation", &c.orientation}, std::pair{" detected orientation", &c.rawOrientation},
              std::pair{" reference justification", &c.refdesText.justify},
              std::pair{" value justification", &c.valueText.justify}})
            check(who, what, *text);
        for (const QString& candidate : c.ocrCandidates)
            check(who, " value candidate", candidate);
        for (const PartField& field : c.extraFields) {
            check(who, " field name", field.name);
            // The field's name belongs to the owner here, so `what` is empty and the message
            // reads: component "R1" field "LCSC#": and so on. The name itself was checked just
            // before, so if both are too long the name is reported.
            check([&] { return who() + QStringLiteral(" field ") + quoted(field.name); }, "", field.value);
        }
        // The message names the part but not which of its pins holds the text.
        for (const ComponentPin& pin : c.pins) {
            check(who, " pin number", pin.number);
            check(who, " pin name", pin.name);
            check(who, " pin net", pin.net);
        }
    }

    void net(const Net& n)
    {
        // Checked without an owner, since the name is what would identify the net; the texts after
        // it are reported under that name, cut short by quoted().
        check("net name", n.name);
        const auto who = [&n] { return QStringLiteral("net ") + quoted(n.name); };
        for (const auto& [reference, pin] : n.pins) {
            check(who, " reference", reference);
            check(who, " pin number", pin);
        }
        for (const NetLabel& label : n.moreLabels)
            check(who, " label", label.text);
    }

    void bomMeta(const QMap<QString, BomMeta>& entries)
    {
        // Once a text is found the loop ends, as the remaining entries could not change the
        // message. The lambda below refers to the iterator, which is fine because check() calls it
        // before the iterator moves on.
        for (auto it = entries.cbegin(); it != entries.cend() && !found(); ++it) {
            check("BOM entry key", it.key());
            const auto who = [&it] { return QStringLiteral("BOM entry ") + quoted(it.key()); };
            const BomMeta& m = it.value();
            for (const auto& [what, text] :
                 {std::pair{" footprint", &m.footprint}, std::pair{" MPN", &m.mpn}, std::pair{" notes", &m.notes},
                  std::pair{" description", &m.description}, std::pair{" datasheet", &m.datasheet},
                  std::pair{" manufacturer", &m.manufacturerId}, std::pair{" price source", &m.priceSource},
                  std::pair{" website", &m.website}, std::pair{" library", &m.storageLibrary}})
                check(who, what, *text);
            for (const PriceSnapshot& s : m.priceSnapshots) {
                check(who, " offer source", s.source);
                check(who, " offer currency", s.currency);
                check(who, " offer link", s.url);
            }
        }
    }

    void titleBlock(const TitleBlock& block)
    {
        check("title block title", block.title);
        check("title block date", block.date);
        check("title block revision", block.revision);
        check("title block company", block.company);
        // Comments are counted from 1 in the message: index 0 reads "title block comment 1".
        for (qsizetype i = 0; i < block.comments.size(); ++i)
            check([i] { return QStringLiteral("title block comment %1").arg(i + 1); }, "", block.comments.at(i));
    }

    void sheet(const QList<Component>& components, const QList<Net>& nets, const QList<TextAnnotation>& texts)
    {
        for (const Component& c : components)
            component(c);
        for (const Net& n : nets)
            net(n);
        for (qsizetype i = 0; i < texts.size(); ++i)
            text(i, texts.at(i));
    }

    // An annotation has no name to show, so the caller passes its index in the list, and the
    // message counts from 1.
    void text(qsizetype i, const TextAnnotation& t)
    {
        check([i] { return QStringLiteral("text annotation %1").arg(i + 1); }, "", t.text);
    }

    // The document's own texts beside its parts, nets and texts on the sheet.
    void project(const Project& doc)
    {
        bomMeta(doc.bomMeta);
        titleBlock(doc.titleBlock);
        check("page size", doc.pageSize);
        check("sheet uuid", doc.uuid);
    }

private:
    // Set at most once, by the first text past the bound.
    QString m_problem;
};

} // namespace

QString documentTextProblem(const QList<Component>& components, const QList<Net>& nets,
                            const QList<TextAnnotation>& texts)
{
    TextCheck check;
    check.sheet(components, nets, texts);
    return check.problem();
}

QString bomMetaTextProblem(const QMap<QString, BomMeta>& bomMeta)
{
    TextCheck check;
    check.bomMeta(bomMeta);
    return check.problem();
}

QString titleBlockTextProblem(const TitleBlock& block)
{
    TextCheck check;
    check.titleBlock(block);
    return check.problem();
}

QString sheetTextProblem(const SheetEntry& sheet)
{
    // The sheet's own name and uuid go first, so they are reported ahead of anything on the sheet.
    TextCheck check;
    check.check("sheet name", sheet.name);
    check.check("sheet uuid", sheet.uuid);
    check.sheet(sheet.components, sheet.nets, sheet.textAnnotations);
    check.bomMeta(sheet.bomMeta);
    return check.problem();
}

QString documentTextProblem(const Project& doc)
{
    // Visits in the same order as documentBoundProblems(), so that both name the same text when
    // several are too long.
    TextCheck check;
    check.sheet(doc.components, doc.nets, doc.textAnnotations);
    check.project(doc);
    return check.problem();
}

DocumentBoundProblems documentBoundProblems(const Project& doc)
{
    TextCheck texts;
    bool numbersGood = true;
    for (const Component& c : doc.components) {
        // Once one number is out of bounds the && skips the number checks of everything after it,
        // since only a yes or no is kept. The texts are still visited, as the two results are
        // independent.
        numbersGood = numbersGood && numbersWithinBound(c);
        texts.component(c);
    }
    for (const Net& n : doc.nets) {
        numbersGood = numbersGood && numbersWithinBound(n);
        texts.net(n);
    }
    for (qsizetype i = 0; i < doc.textAnnotations.size(); ++i) {
        numbersGood = numbersGood && numbersWithinBound(doc.textAnnotations.at(i));
        texts.text(i, doc.textAnnotations.at(i));
    }
    texts.project(doc);
    // The message names the first number past the bound, which the walk above did not keep.
    return {numbersGood ? QString() : documentNumberProblem(doc), texts.problem()};
}

QString projectTextProblem(const Project& project)
{
    // The working set is checked first, and its message carries no sheet number.
    QString problem = documentTextProblem(project);
    // Stops at the first stored sheet with a problem; the one at index 0 is reported as "sheet 1:
    // " followed by its own message.
    for (qsizetype i = 0; problem.isEmpty() && i < project.sheets.size(); ++i) {
        problem = sheetTextProblem(project.sheets.at(i));
        if (!problem.isEmpty())
            problem = QStringLiteral("sheet %1: ").arg(i + 1) + problem;
    }
    return problem;
}
