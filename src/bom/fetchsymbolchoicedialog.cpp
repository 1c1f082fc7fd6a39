/*
 * Lets the user decide which symbol body a fetched part gets and which library it is stored in,
 * and leaves the answer in members that onAccept settles. The constructor fills the combo boxes
 * and the list before it connects their signals; from then on the radio buttons drive
 * onModeChanged, and a change of symbol library refills the list. Borrowing runs a handler
 * supplied from outside, then selects the symbol it returned as if the user had picked it in
 * standard mode. List rows refer to symbols by lib id, not by pointer, so a symbol is looked up
 * afresh when it is shown.
 */
#include "bom/fetchsymbolchoicedialog.h"
#include "session/storagelibraryname.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

#include "bom/plaintooltip.h"
#include "model/classtosymbol.h"
#include "model/libid.h"
#include "model/partkeys.h"
#include "panels/symbolthumbnail.h"
#include "symbols/custompartstore.h"
#include "symbols/symbollibrary.h"

namespace {

// List rows show the bare symbol name only; the full lib id travels in this role, and lookups and
// comparisons use that.
constexpr int kLibIdRole = Qt::UserRole + 1;
const QSize kPreviewSize(220, 220);

// The name of a lib id: the text after its first ":" when that is not in front.
QString symbolNameOf(const QString& libId)
{
    return LibId::parse(libId).name();
}

// Ids without a nickname are gathered under "(misc)". The symbol library combo and the filter in
// fillSymbolList both take their text from here, so the two have to stay the same string for those
// symbols to be listed.
QString nicknameOf(const QString& libId)
{
    const LibId id = LibId::parse(libId);
    return id.hasNickname() ? id.nickname() : QStringLiteral("(misc)");
}

bool lessIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) < 0;
}

void showPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

// fetchedSymbol may be null, which leaves only a standard symbol to choose, and library may be
// null, which leaves the symbol list empty. Both are kept as pointers and read later, so what they
// point to has to outlive the dialog's use of them.
FetchSymbolChoiceDialog::FetchSymbolChoiceDialog(const QString& mpn, const SymbolDef* fetchedSymbol,
                                                 SymbolLibrary* library, const QString& partClass, QWidget* parent,
                                                 const QStringList& diskLibraryNames)
    : QDialog(parent)
    , mpn(mpn)
    , partClass(partClass.trimmed())
    , fetchedSymbol(fetchedSymbol)
    , symbolLibrary(library)
{
    setWindowTitle(tr("Choose symbol for %1").arg(mpn.isEmpty() ? tr("part") : mpn));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    const QString escaped = mpn.toHtmlEscaped();
    auto* intro = new QLabel(fetchedSymbol ? tr("A symbol was fetched for <b>%1</b>. Use the fetched (site) symbol, or "
                                                "replace it with one of your standard symbols. Replacing keeps the "
                                                "fetched pins (names, numbers, nets) unchanged.")
                                                 .arg(escaped)
                                           : tr("No symbol was found for <b>%1</b> (its part data was fetched). Choose "
                                                "a standard symbol for its body, or borrow a near-identical part's "
                                                "symbol. The fetched pins are kept either way.")
                                                 .arg(escaped),
                             this);
    intro->setObjectName(QStringLiteral("introLabel"));
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::RichText);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    auto* classLabel = new QLabel(this->partClass.isEmpty() ? tr("(unknown)") : this->partClass, this);
    classLabel->setObjectName(QStringLiteral("classLabel"));
    classLabel->setTextFormat(Qt::PlainText);
    classLabel->setToolTip(tr("The detector class of the part being fetched."));
    form->addRow(tr("Class:"), classLabel);
    libraryCombo = new QComboBox(this);
    libraryCombo->setObjectName(QStringLiteral("libraryCombo"));
    libraryCombo->setEditable(true);
    libraryCombo->setInsertPolicy(QComboBox::NoInsert);
    libraryCombo->setToolTip(tr("Library to register the fetched part under. Type a new name or pick an existing one. "
                                "The part becomes \"<library>:%1\".")
                                 .arg(mpn.isEmpty() ? tr("MPN") : mpn));
    form->addRow(tr("Library:"), libraryCombo);
    layout->addLayout(form);

    auto* middle = new QHBoxLayout;
    auto* previewBox = new QGroupBox(tr("Preview"), this);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLabel = new QLabel(previewBox);
    previewLabel->setObjectName(QStringLiteral("previewLabel"));
    previewLabel->setFixedSize(kPreviewSize);
    previewLabel->setAlignment(Qt::AlignCenter);
    previewLabel->setFrameShape(QFrame::StyledPanel);
    previewLabel->setPixmap(renderSymbolThumbnail(fetchedSymbol, kPreviewSize));
    previewLayout->addWidget(previewLabel);
    pinsCaption = new QLabel(previewBox);
    pinsCaption->setObjectName(QStringLiteral("pinsCaption"));
    previewLayout->addWidget(pinsCaption);
    pinsList = new QListWidget(previewBox);
    pinsList->setObjectName(QStringLiteral("pinsList"));
    pinsList->setSelectionMode(QAbstractItemView::NoSelection);
    pinsList->setFocusPolicy(Qt::NoFocus);
    pinsList->setFixedHeight(110);
    previewLayout->addWidget(pinsList);
    previewLayout->addStretch();
    fillPinList(fetchedSymbol);
    middle->addWidget(previewBox);

    auto* right = new QVBoxLayout;
    fetchedRadio = new QRadioButton(tr("Use the fetched site symbol"), this);
    fetchedRadio->setObjectName(QStringLiteral("fetchedRadio"));
    // The two radio buttons share a parent, so Qt makes them exclusive. The start state follows
    // from the pointer: with a fetched symbol that one is preset, without one the standard mode is
    // the only one that can be checked.
    fetchedRadio->setChecked(fetchedSymbol != nullptr);
    fetchedRadio->setEnabled(fetchedSymbol != nullptr);
    standardRadio = new QRadioButton(tr("Replace with a standard symbol:"), this);
    standardRadio->setObjectName(QStringLiteral("standardRadio"));
    standardRadio->setChecked(fetchedSymbol == nullptr);
    right->addWidget(fetchedRadio);
    right->addWidget(standardRadio);
    auto* libraryRow = new QHBoxLayout;
    libraryRow->addWidget(new QLabel(tr("Symbol library:"), this));
    symbolLibraryCombo = new QComboBox(this);
    symbolLibraryCombo->setObjectName(QStringLiteral("symbolLibraryCombo"));
    symbolLibraryCombo->setToolTip(tr("Which symbol library's symbols to list below."));
    libraryRow->addWidget(symbolLibraryCombo, 1);
    right->addLayout(libraryRow);
    symbolList = new QListWidget(this);
    symbolList->setObjectName(QStringLiteral("symbolList"));
    right->addWidget(symbolList, 1);
    borrowButton = new QPushButton(tr("Borrow from MPN..."), this);
    borrowButton->setObjectName(QStringLiteral("borrowButton"));
    borrowButton->setToolTip(tr("Fetch / load another MPN's symbol (e.g. a near-identical part) and use its body. The "
                                "fetched pins are preserved."));
    borrowButton->hide();
    right->addWidget(borrowButton);
    middle->addLayout(right, 1);
    layout->addLayout(middle, 1);

    // The order matters: fillSymbolList filters by the library that fillSymbolLibraryCombo has
    // just selected. Connecting the combo only afterwards keeps its selection changes from
    // refilling the list during setup.
    fillLibraryCombo(diskLibraryNames);
    fillSymbolLibraryCombo();
    fillSymbolList();
    connect(symbolLibraryCombo, &QComboBox::currentTextChanged, this, &FetchSymbolChoiceDialog::fillSymbolList);
    connect(borrowButton, &QPushButton::clicked, this, &FetchSymbolChoiceDialog::onBorrowFromMpn);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    okButton = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(fetchedRadio, &QRadioButton::toggled, this, &FetchSymbolChoiceDialog::onModeChanged);
    connect(standardRadio, &QRadioButton::toggled, this, &FetchSymbolChoiceDialog::onModeChanged);
    connect(symbolList, &QListWidget::currentRowChanged, this, &FetchSymbolChoiceDialog::onStandardSelectionChanged);
    connect(buttons, &QDialogButtonBox::accepted, this, &FetchSymbolChoiceDialog::onAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Enabled widgets, preview and OK as for the mode checked above.
    onModeChanged();
}

// The handler takes an MPN and returns the lib id of its symbol, or an empty string if there is
// none. The button is hidden from construction on and appears only with a callable handler;
// passing an empty one hides it again.
void FetchSymbolChoiceDialog::setBorrowHandler(std::function<QString(const QString&)> handler)
{
    borrowHandler = std::move(handler);
    borrowButton->setVisible(bool(borrowHandler));
}

// The user library is added to the names from disk, so there is something to fall back on.
// Duplicates are dropped by exact spelling, while the sort ignores case: "Parts" and "parts" both
// stay and end up side by side.
void FetchSymbolChoiceDialog::fillLibraryCombo(const QStringList& diskLibraryNames)
{
    QStringList names;
    for (const QString& name : diskLibraryNames + QStringList{userLibraryNickname}) {
        const QString t = name.trimmed();
        if (!t.isEmpty() && !names.contains(t))
            names.append(t);
    }
    std::stable_sort(names.begin(), names.end(), lessIgnoringCase);
    libraryCombo->addItems(names);

    // A loaded symbol named after the part shows where such parts are kept.
    QString preferred;
    const QString key = mpn.trimmed();
    if (symbolLibrary && !key.isEmpty()) {
        const SymbolMap& symbols = symbolLibrary->symbols();
        for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
            // The first match in map order wins, whatever its case: for the MPN "lm358" a loaded
            // "Opamps:LM358" gives the preference "Opamps". An id without a nickname yields its
            // whole key here rather than "(misc)", which is only a label for display.
            if (symbolNameOf(it.key()).compare(key, Qt::CaseInsensitive) == 0) {
                const LibId id = LibId::parse(it.key());
                preferred = id.hasNickname() ? id.nickname() : it.key();
                break;
            }
        }
    }
    // The preference counts only if that library is among the names offered; a symbol loaded from
    // some other library leaves index at -1, and the user library is taken.
    int index = preferred.isEmpty() ? -1 : libraryCombo->findText(preferred, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0)
        index = libraryCombo->findText(userLibraryNickname, Qt::MatchExactly | Qt::MatchCaseSensitive);
    libraryCombo->setCurrentIndex(std::max(index, 0));
}

void FetchSymbolChoiceDialog::fillSymbolLibraryCombo()
{
    if (!symbolLibrary)
        return;
    QSet<QString> seen;
    QStringList nicknames;
    const SymbolMap& symbols = symbolLibrary->symbols();
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
        const QString nickname = nicknameOf(it.key());
        if (!seen.contains(nickname)) {
            seen.insert(nickname);
            nicknames.append(nickname);
        }
    }
    std::stable_sort(nicknames.begin(), nicknames.end(), lessIgnoringCase);
    const QString device = QStringLiteral("Device");
    if (nicknames.removeOne(device))
        nicknames.prepend(device);
    symbolLibraryCombo->addItems(nicknames);

    // The library of the symbol configured for the part's class is preselected. If the class is
    // empty, the configured id has no nickname or that library is not in the combo, the choice
    // falls to "Device" and then to the first entry.
    if (!partClass.isEmpty()) {
        const QString configured = ClassToSymbol::symbolForClass(partClass);
        const LibId id = LibId::parse(configured);
        if (id.hasNickname()) {
            const int index = symbolLibraryCombo->findText(id.nickname(), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0) {
                symbolLibraryCombo->setCurrentIndex(index);
                return;
            }
        }
    }
    const int deviceIndex = symbolLibraryCombo->findText(device, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (deviceIndex >= 0)
        symbolLibraryCombo->setCurrentIndex(deviceIndex);
    else if (symbolLibraryCombo->count() > 0)
        symbolLibraryCombo->setCurrentIndex(0);
}

// Also runs as the slot of the symbol library combo, and onBorrowFromMpn relies on it having
// finished when setCurrentText returns. An empty filter lets all symbols through.
void FetchSymbolChoiceDialog::fillSymbolList()
{
    if (!symbolLibrary)
        return;
    symbolList->clear();
    const QString filter = symbolLibraryCombo->currentText().trimmed();
    QList<QPair<QString, QString>> pairs;
    const SymbolMap& symbols = symbolLibrary->symbols();
    for (auto it = symbols.cbegin(); it != symbols.cend(); ++it) {
        if (!filter.isEmpty() && nicknameOf(it.key()) != filter)
            continue;
        pairs.append({symbolNameOf(it.key()), it.key()});
    }
    // Equal names are ordered by full id, so with no filter "Device:R" comes before "Extra:R"
    // instead of in whatever order the map gave.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        const int byName = a.first.compare(b.first, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        return lessIgnoringCase(a.second, b.second);
    });
    for (const auto& pair : std::as_const(pairs)) {
        auto* item = new QListWidgetItem(pair.first, symbolList);
        item->setToolTip(plainToolTip(pair.second));
        item->setData(kLibIdRole, pair.second);
    }
    if (symbolList->count() == 0)
        return;
    // Row 0 is the fallback, so a non-empty list ends up with a current row and OK stays
    // available. The class symbol replaces it only if its full id is in the filtered list.
    int current = 0;
    const QString configured = partClass.isEmpty() ? QString() : ClassToSymbol::symbolForClass(partClass).trimmed();
    if (!configured.isEmpty()) {
        for (int i = 0; i < symbolList->count(); ++i) {
            if (symbolList->item(i)->data(kLibIdRole).toString() == configured) {
                current = i;
                break;
            }
        }
    }
    symbolList->setCurrentRow(current);
}

// A null symbol gives a count of 0 and an empty list. Blank fields get placeholders so that a line
// keeps its number:name form: pin 3 without a name shows as "3:~", a pin with neither as "?:~".
void FetchSymbolChoiceDialog::fillPinList(const SymbolDef* symbol)
{
    pinsList->clear();
    const qsizetype count = symbol ? symbol->pins.size() : 0;
    pinsCaption->setText(tr("Fetched: %1 pins").arg(count));
    if (!symbol)
        return;
    for (const SymbolPin& pin : symbol->pins) {
        pinsList->addItem(QStringLiteral("%1:%2").arg(pin.number.isEmpty() ? QStringLiteral("?") : pin.number,
                                                      pin.name.isEmpty() ? QStringLiteral("~") : pin.name));
    }
}

void FetchSymbolChoiceDialog::showPreview(const SymbolDef* symbol)
{
    previewLabel->setPixmap(renderSymbolThumbnail(symbol, kPreviewSize));
}

void FetchSymbolChoiceDialog::updateOkButton()
{
    okButton->setEnabled(fetchedRadio->isChecked() || symbolList->currentItem() != nullptr);
}

QString FetchSymbolChoiceDialog::currentListLibId() const
{
    const QListWidgetItem* item = symbolList->currentItem();
    return item ? item->data(kLibIdRole).toString() : QString();
}

// Called once by the constructor and then on each toggle. Only the list and its library combo
// follow the mode; the borrow button stays usable in fetched mode, because borrowing switches to
// standard mode itself.
void FetchSymbolChoiceDialog::onModeChanged()
{
    const bool standard = standardRadio->isChecked();
    symbolList->setEnabled(standard);
    symbolLibraryCombo->setEnabled(standard);
    if (standard)
        onStandardSelectionChanged();
    else
        showPreview(fetchedSymbol);
    updateOkButton();
}

void FetchSymbolChoiceDialog::onStandardSelectionChanged()
{
    if (!standardRadio || !standardRadio->isChecked() || !okButton)
        return;
    if (!symbolList->currentItem() || !symbolLibrary) {
        okButton->setEnabled(false);
        return;
    }
    showPreview(symbolLibrary->find(currentListLibId()));
    okButton->setEnabled(true);
}

void FetchSymbolChoiceDialog::onAccept()
{
    QString chosenLibrary = libraryCombo->currentText().trimmed();
    if (chosenLibrary.isEmpty())
        chosenLibrary = userLibraryNickname;
    // The part is written into "<library>.kicad_sym" and "<library>.json": no paths, and no
    // library of KiCad's own name.
    QString reason;
    // Checked before the result members are written, so a refused name leaves the dialog open and
    // the earlier answer untouched.
    if (!storageLibraryNameAllowed(chosenLibrary, &reason)) {
        showPlainMessage(this, QMessageBox::Warning, tr("Library name refused"),
                         tr("%1\n\nA library is a file of yours in the symbols folder: its name holds no path and "
                            "is none of KiCad's own libraries.")
                             .arg(reason));
        return;
    }
    library = chosenLibrary;
    if (standardRadio->isChecked()) {
        if (!symbolList->currentItem())
            return;
        mode = 1;
        chosenLibId = currentListLibId();
        // Picking another row after a borrow cancels the borrow: if "X:A" was borrowed and "X:B"
        // is current at OK, the symbol counts as an ordinary standard one and the borrowed MPN is
        // dropped.
        if (borrowed && chosenLibId != borrowedLibId) {
            borrowed = false;
            borrowedMpn.clear();
        }
    } else {
        mode = 0;
        chosenLibId.clear();
        borrowed = false;
        borrowedMpn.clear();
    }
    accept();
}

void FetchSymbolChoiceDialog::onBorrowFromMpn()
{
    if (!borrowHandler || !symbolLibrary)
        return;
    bool ok = false;
    const QString answer = QInputDialog::getText(this, tr("Borrow symbol from MPN"),
                                                 tr("MPN of a near-identical part whose symbol to borrow:"),
                                                 QLineEdit::Normal, QString(), &ok)
                               .trimmed();
    if (!ok || answer.isEmpty())
        return;

    // The handler may run a whole fetch and reload the library; it is read only afterwards.
    const QString libId = borrowHandler(answer);
    // A returned id is used only if the library can find it now; otherwise the current mode and
    // selection stay as they were.
    if (libId.isEmpty() || !symbolLibrary->find(libId)) {
        showPlainMessage(
            this, QMessageBox::Information, tr("Borrow symbol"),
            tr("Could not find or load a symbol for %1. Fetch that part first, then borrow it.").arg(answer));
        return;
    }

    // First the mode, then the library, then the row: onStandardSelectionChanged ignores changes
    // until the standard mode is checked.
    standardRadio->setChecked(true);
    const QString nickname = nicknameOf(libId);
    // The combo was filled once in the constructor, so a library that the handler has brought in
    // since may be missing from it.
    if (symbolLibraryCombo->findText(nickname, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        symbolLibraryCombo->addItem(nickname);
    symbolLibraryCombo->setCurrentText(nickname);

    QListWidgetItem* found = nullptr;
    for (int i = 0; i < symbolList->count() && !found; ++i) {
        if (symbolList->item(i)->data(kLibIdRole).toString() == libId)
            found = symbolList->item(i);
    }
    // If the nickname was already selected, setCurrentText sent no signal, so the list was not
    // refilled and may lack a symbol loaded just now. It is then appended at the end, outside the
    // sort order, with the same tooltip and role as the other rows.
    if (!found) {
        found = new QListWidgetItem(symbolNameOf(libId), symbolList);
        found->setToolTip(plainToolTip(libId));
        found->setData(kLibIdRole, libId);
    }
    symbolList->setCurrentItem(found);
    symbolList->scrollToItem(found);

    borrowed = true;
    borrowedMpn = answer;
    borrowedLibId = libId;
    fillPinList(symbolLibrary->find(libId));
    // Needed even after setCurrentItem: if the row was already current no signal came, and the
    // preview would still show what was drawn before the handler ran.
    onStandardSelectionChanged();
}
