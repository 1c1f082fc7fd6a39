/*
 * Builds the preferences dialog and carries its settings between the widgets and the caller. The
 * constructor makes the four pages first, since the setters and getters work on the widgets those
 * pages create. The caller fills the dialog through the setters and reads it back through the
 * getters, which trim text and turn placeholder choices such as "(auto)" into empty values.
 * Per-class and per-key widgets sit in hashes, and a name that is not in them is ignored or reads
 * as empty. Closing with OK or Apply first runs a store callback, which can keep the dialog open.
 */
#include "preferencesdialog.h"

#include "model/componentclasses.h"
#include "model/gridsnap.h"
#include "panels/checkablecombobox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// A grid in millimetres whose arrows step through the grids KiCad offers for schematics (5, 10,
// 25, 50 and 100 mil), so that every step lands on one a KiCad drawing connects on; any value
// in range can still be typed.
class GridSpinBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    void stepBy(int steps) override
    {
        // Steps are taken on a local copy, so a jump of several steps changes the box once. From a
        // typed 1.0, one step up gives 1.27 and one step down gives 0.635. When no grid is left in
        // that direction, value_or() keeps the value where it is.
        double value = this->value();
        for (; steps > 0; --steps)
            value = next(value, true).value_or(value);
        for (; steps < 0; ++steps)
            value = next(value, false).value_or(value);
        setValue(value);
        selectAll();
    }

protected:
    StepEnabled stepEnabled() const override
    {
        // Uses the same search as stepBy, so an arrow is enabled exactly when a step that way
        // would find a grid.
        StepEnabled enabled = StepNone;
        if (next(value(), true))
            enabled |= StepUpEnabled;
        if (next(value(), false))
            enabled |= StepDownEnabled;
        return enabled;
    }

private:
    // The grid after `value` (before it, going down), when there is one in range.
    std::optional<double> next(double value, bool up) const
    {
        // Must stay in ascending order: going up, next() takes the first larger grid, and going
        // down it keeps overwriting and so ends with the last smaller one.
        static constexpr double kKicadGridsMm[] = {0.127, 0.254, 0.635, 1.27, 2.54};
        // The tolerance keeps a value that differs from a grid only by floating-point error from
        // stepping onto that same grid.
        constexpr double kSame = 1e-6;
        std::optional<double> found;
        for (const double grid : kKicadGridsMm) {
            // Grids outside the box's range are skipped, because setValue() would clamp them to a
            // value that may not be a grid.
            if (grid < minimum() || grid > maximum())
                continue;
            if (up && grid > value + kSame && !found)
                found = grid;
            if (!up && grid < value - kSame)
                found = grid;
        }
        return found;
    }
};

QDoubleSpinBox* gridSpinBox(QWidget* parent)
{
    auto* box = new GridSpinBox(parent);
    // Comes before the range and the value, which are rounded to the decimals in force. Three are
    // needed for 0.127, 0.254 and 0.635; with the default two, 0.127 would become 0.13.
    box->setDecimals(3);
    box->setRange(kMinGridMm, kMaxGridMm);
    box->setValue(1.27);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

QFormLayout* rightAlignedForm()
{
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

const QList<PreferencesDialog::CredentialKey>& PreferencesDialog::credentialKeys()
{
    // The name is the key that setKeyValue, keyValue and keyChanged take. The label is only marked
    // for translation here and translated by tr() when the page is built. The last member says
    // whether the field is masked and gets a Show button.
    static const QList<CredentialKey> keys = {
        {"mouser_api_key", QT_TR_NOOP("Mouser API key:"), true},
        {"digikey_client_id", QT_TR_NOOP("DigiKey client id:"), true},
        {"digikey_client_secret", QT_TR_NOOP("DigiKey client secret:"), true},
        {"digikey_sandbox", QT_TR_NOOP("DigiKey sandbox (1/0):"), false},
        {"cse_username", QT_TR_NOOP("CSE username:"), false},
        {"cse_password", QT_TR_NOOP("CSE password:"), true},
    };
    return keys;
}

PreferencesDialog::PreferencesDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Preferences"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* tabs = new QTabWidget(this);
    m_tabs = tabs;
    // The order matters: accept() opens the Keys page by its index, 1, so a page put in before it
    // needs that number changed too.
    tabs->addTab(buildGeneralPage(), tr("General"));
    tabs->addTab(buildKeysPage(), tr("Keys"));
    tabs->addTab(buildLibrariesPage(), tr("Libraries"));
    tabs->addTab(buildFootprintsPage(), tr("Footprints"));
    layout->addWidget(tabs);

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    // Apply closes like OK: the caller stores everything after the dialog returns.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // An Apply button does not make the box emit accepted(), so it needs a connection of its own.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::accept()
{
    // The callback returns a text saying what could not be stored, and an empty text means
    // success. Without a callback the dialog just closes. On a failure it stays open with the text
    // shown on the Keys page, so what was typed is not lost.
    const QString notStored = m_storeOnAccept ? m_storeOnAccept() : QString();
    if (notStored.isEmpty()) {
        QDialog::accept();
        return;
    }
    m_keysNotStored->setText(notStored);
    m_keysNotStored->setVisible(true);
    m_tabs->setCurrentIndex(1);
}

QWidget* PreferencesDialog::buildGeneralPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_fontBox = new QFontComboBox(page);
    m_fontBox->setEditable(false);
    m_fontBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_fontSizeBox = new QSpinBox(page);
    // The box clamps to this range, so a font of 60 pt given to setUiFont comes back from uiFont
    // as 48 pt.
    m_fontSizeBox->setRange(6, 48);
    m_fontSizeBox->setSuffix(QStringLiteral(" pt"));
    m_gridBox = gridSpinBox(page);
    m_symbolEditorGridBox = gridSpinBox(page);
    m_deviceCombo = new QComboBox(page);
    // The second argument is the untranslated id that setInferenceDevice searches for and
    // inferenceDevice returns, so the captions can be translated freely.
    m_deviceCombo->addItem(tr("Auto (use GPU if available)"), QStringLiteral("auto"));
    m_deviceCombo->addItem(tr("CUDA (NVIDIA GPU - fast)"), QStringLiteral("cuda"));
    m_deviceCombo->addItem(tr("CPU only (slow - minutes per image)"), QStringLiteral("cpu"));
    // Index 2 is the CPU entry. The box is disabled, so the user cannot change the choice, but
    // setInferenceDevice still can.
    m_deviceCombo->setCurrentIndex(2);
    m_deviceCombo->setEnabled(false);

    form->addRow(tr("Font family:"), m_fontBox);
    form->addRow(tr("Font size:"), m_fontSizeBox);
    form->addRow(tr("Grid size (mm):"), m_gridBox);
    form->addRow(tr("Symbol Editor grid size (mm):"), m_symbolEditorGridBox);
    form->addRow(tr("Inference device:"), m_deviceCombo);

    auto* detectorRow = new QWidget(page);
    auto* detectorLayout = new QHBoxLayout(detectorRow);
    detectorLayout->setContentsMargins(0, 0, 0, 0);
    detectorLayout->setSpacing(6);
    m_detectorScriptEdit = new QLineEdit(detectorRow);
    m_detectorScriptEdit->setClearButtonEnabled(true);
    m_detectorScriptEdit->setToolTip(
        tr("The image import's detector script. Left empty, it is looked for beside the application."));
    m_detectorBrowseButton = new QPushButton(tr("Browse..."), detectorRow);
    detectorLayout->addWidget(m_detectorScriptEdit, 1);
    detectorLayout->addWidget(m_detectorBrowseButton);
    connect(m_detectorBrowseButton, &QPushButton::clicked, this, &PreferencesDialog::chooseDetectorScript);
    form->addRow(tr("Detector script:"), detectorRow);
    layout->addLayout(form);
    layout->addStretch();
    return page;
}

QWidget* PreferencesDialog::buildKeysPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    QFormLayout* form = rightAlignedForm();
    for (const CredentialKey& key : credentialKeys()) {
        const QString name = QString::fromLatin1(key.name);
        auto* edit = new QLineEdit(page);
        edit->setMinimumWidth(260);
        // Every field is registered, masked or not, before the branch below, so the key methods
        // reach them all by name.
        m_keyEdits.insert(name, edit);
        if (!key.secret) {
            form->addRow(tr(key.label), edit);
            continue;
        }
        // A secret shows only while Show is held down, never by a click that stays.
        edit->setEchoMode(QLineEdit::Password);
        auto* row = new QWidget(page);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        auto* show = new QPushButton(tr("Show"), row);
        show->setFixedWidth(56);
        // Push buttons in a dialog are auto-default, which would let the Enter key press Show.
        show->setAutoDefault(false);
        show->setToolTip(tr("Hold to show the value"));
        // The field is the context object of both connections, so they end when it is destroyed
        // and the lambdas never use a dead pointer.
        connect(show, &QPushButton::pressed, edit, [edit] { edit->setEchoMode(QLineEdit::Normal); });
        connect(show, &QPushButton::released, edit, [edit] { edit->setEchoMode(QLineEdit::Password); });
        m_showButtons.insert(name, show);
        rowLayout->addWidget(edit, 1);
        rowLayout->addWidget(show);
        form->addRow(tr(key.label), row);
    }
    layout->addLayout(form);
    m_keyringNotice = wrappedLabel(tr("The desktop keyring did not answer: the keys kept there are not shown. They "
                                      "stay as they are unless you type new ones."),
                                   page);
    m_keyringNotice->setObjectName(QStringLiteral("keyringNotice"));
    // Hidden until setKeyUnreadable is called for a known key.
    m_keyringNotice->setVisible(false);
    layout->addWidget(m_keyringNotice);
    m_keysNotStored = wrappedLabel(QString(), page);
    m_keysNotStored->setObjectName(QStringLiteral("keysNotStored"));
    m_keysNotStored->setStyleSheet(QStringLiteral("color: #b00020;"));
    // The text comes from the store callback, so any markup in it is shown as typed rather than
    // interpreted.
    m_keysNotStored->setTextFormat(Qt::PlainText);
    m_keysNotStored->setVisible(false);
    layout->addWidget(m_keysNotStored);

    // All seven texts go into one arg() call, which fills the places in a single pass, so a
    // percent sign and digit inside a translation are not replaced in turn. %4 ("free at") is used
    // twice, for Mouser and for DigiKey.
    auto* help = wrappedLabel(
        QStringLiteral("<hr><b>%1</b><p>%2</p><ul>"
                       "<li><b>%3</b> - %4 <a href=\"https://www.mouser.com/api-hub/\">mouser.com/api-hub</a></li>"
                       "<li><b>%5</b> - %4 <a href=\"https://developer.digikey.com/\">developer.digikey.com</a></li>"
                       "<li><b>%6</b> - <a href=\"https://componentsearchengine.com/\">componentsearchengine.com</a>"
                       "</li></ul><p>%7</p>")
            .arg(tr("How to get these keys"),
                 tr("The Fetch buttons can pull footprint / datasheet / pricing data for real MPNs. This requires "
                    "your own (free) supplier credentials:"),
                 tr("Mouser API key"), tr("free at"), tr("DigiKey client id + secret"), tr("CSE username + password"),
                 tr("Without keys you can still enter part data manually via the \"Update MPN...\" button in the "
                    "Properties dock.")),
        page);
    help->setTextFormat(Qt::RichText);
    help->setOpenExternalLinks(true);
    layout->addWidget(help);
    layout->addStretch();
    return page;
}

QWidget* PreferencesDialog::buildLibrariesPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(wrappedLabel(
        tr("Default library per component class for the BOM importer's Library column (where a fetched part's data "
           "is stored). \"(auto)\" picks power_local for power/ground, Device for rows that keep a standard Device "
           "symbol, and kelvora otherwise."),
        page));
    QFormLayout* form = rightAlignedForm();
    for (const QString& display : builtinClassNames()) {
        auto* combo = new QComboBox(page);
        combo->setEditable(true);
        // Must stay at index 0: setAvailableLibraries keeps only this item when it refills the
        // box, and classDefaultLibrary compares with its text to recognise the automatic choice.
        combo->addItem(tr("(auto)"), QString());
        // Keyed by the canonical class name, not the displayed one. The getters and setters only
        // trim the name they are given, so callers must pass the canonical form.
        m_classLibraryCombos.insert(canonicalClassName(display), combo);
        form->addRow(display + QLatin1Char(':'), combo);
    }
    layout->addLayout(form);
    layout->addStretch();
    return page;
}

QWidget* PreferencesDialog::buildFootprintsPage()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(wrappedLabel(
        tr("Directories scanned for .pretty footprint libraries (one .kicad_mod file per footprint)."), page));

    auto* dirsRow = new QHBoxLayout;
    m_footprintDirList = new QListWidget(page);
    m_footprintDirList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_footprintDirList->setMaximumHeight(92);
    dirsRow->addWidget(m_footprintDirList, 1);
    auto* buttons = new QVBoxLayout;
    auto* addButton = new QPushButton(tr("Add Directory..."), page);
    m_removeDirButton = new QPushButton(tr("Remove"), page);
    // Nothing is selected at first; the itemSelectionChanged connection below keeps the button in
    // step from then on.
    m_removeDirButton->setEnabled(false);
    buttons->addWidget(addButton);
    buttons->addWidget(m_removeDirButton);
    buttons->addStretch();
    dirsRow->addLayout(buttons);
    layout->addLayout(dirsRow);
    layout->addSpacing(6);
    layout->addWidget(wrappedLabel(
        tr("Footprint library per component class. The Footprint Chooser only offers the selected libraries for that "
           "class; \"(all libraries)\" (nothing ticked) shows everything. Tick several to allow more than one."),
        page));

    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the form take the width of the scroll area instead of staying at its own size hint.
    scroll->setWidgetResizable(true);
    auto* boxes = new QWidget(scroll);
    QFormLayout* form = rightAlignedForm();
    form->setVerticalSpacing(4);
    boxes->setLayout(form);
    for (const QString& display : builtinClassNames()) {
        auto* box = new CheckableComboBox(boxes);
        m_classFootprintBoxes.insert(canonicalClassName(display), box);
        form->addRow(display + QLatin1Char(':'), box);
    }
    scroll->setWidget(boxes);
    layout->addWidget(scroll, 1);

    connect(addButton, &QPushButton::clicked, this, &PreferencesDialog::addFootprintDir);
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a separate
    // list of pointers, so the loop is not disturbed as rows disappear.
    connect(m_removeDirButton, &QPushButton::clicked, this,
            [this] { qDeleteAll(m_footprintDirList->selectedItems()); });
    connect(m_footprintDirList, &QListWidget::itemSelectionChanged, this,
            [this] { m_removeDirButton->setEnabled(!m_footprintDirList->selectedItems().isEmpty()); });
    return page;
}

void PreferencesDialog::addFootprintDir()
{
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Choose a footprint library directory"), QString(),
                                                          QFileDialog::ShowDirsOnly);
    // The dialog returns an empty string when cancelled. A directory already listed is not added
    // again, but the texts must match exactly to count as the same.
    if (dir.isEmpty() || !m_footprintDirList->findItems(dir, Qt::MatchExactly).isEmpty())
        return;
    m_footprintDirList->addItem(dir);
}

void PreferencesDialog::setUiFont(const QFont& font)
{
    m_fontBox->setCurrentFont(font);
    // pointSize() is -1 for a font whose size was set in pixels, and such a font is shown as 10
    // pt.
    m_fontSizeBox->setValue(font.pointSize() > 0 ? font.pointSize() : 10);
}

QFont PreferencesDialog::uiFont() const
{
    // The size always comes from the size box, whatever size the font box's own font carries.
    QFont font = m_fontBox->currentFont();
    font.setPointSize(m_fontSizeBox->value());
    return font;
}

void PreferencesDialog::setGridMm(double mm)
{
    // The box clamps to its range and rounds to three decimals, so gridMm() can differ from what
    // was set: 1.23456 reads back as 1.235.
    m_gridBox->setValue(mm);
}

double PreferencesDialog::gridMm() const
{
    return m_gridBox->value();
}

void PreferencesDialog::setSymbolEditorGridMm(double mm)
{
    m_symbolEditorGridBox->setValue(mm);
}

double PreferencesDialog::symbolEditorGridMm() const
{
    return m_symbolEditorGridBox->value();
}

void PreferencesDialog::setDetectorScript(const QString& path)
{
    m_detectorScriptEdit->setText(path.trimmed());
}

QString PreferencesDialog::detectorScript() const
{
    return m_detectorScriptEdit->text().trimmed();
}

void PreferencesDialog::setDetectorSearchFolders(const QStringList& folders)
{
    m_detectorSearchFolders = folders;
    // Only the last folder is named, the same one chooseDetectorScript starts in when the field is
    // empty. A placeholder is not text, so detectorScript() still returns an empty string.
    m_detectorScriptEdit->setPlaceholderText(
        folders.isEmpty() ? QString() : tr("Beside the application: %1").arg(QDir::toNativeSeparators(folders.last())));
}

void PreferencesDialog::chooseDetectorScript()
{
    // Browsing starts at the script already entered, and otherwise at the last search folder. With
    // neither, the start is empty and the file dialog picks its own.
    QString start = detectorScript();
    if (start.isEmpty() && !m_detectorSearchFolders.isEmpty())
        start = m_detectorSearchFolders.last();
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Choose the detector script"), start,
                                                        tr("Python scripts (*.py);;All files (*)"));
    // Cancelling gives an empty string, which leaves the field as it was.
    if (!chosen.isEmpty())
        setDetectorScript(QFileInfo(chosen).absoluteFilePath());
}

void PreferencesDialog::setInferenceDevice(const QString& device)
{
    const int index = m_deviceCombo->findData(device);
    // An id the box does not hold falls back to index 0, "auto".
    m_deviceCombo->setCurrentIndex(index >= 0 ? index : 0);
}

QString PreferencesDialog::inferenceDevice() const
{
    const QVariant data = m_deviceCombo->currentData();
    return data.isValid() ? data.toString() : QStringLiteral("auto");
}

void PreferencesDialog::setKeyValue(const QString& name, const QString& value)
{
    QLineEdit* edit = m_keyEdits.value(name);
    if (!edit)
        return;
    edit->setText(value);
    edit->setPlaceholderText(QString());
    // Remembers the value as given, trimmed the same way keyValue trims. Without that, a key
    // stored as " abc " would count as changed before the user touched it.
    m_keysGiven.insert(name, value.trimmed());
}

void PreferencesDialog::setKeyUnreadable(const QString& name)
{
    QLineEdit* edit = m_keyEdits.value(name);
    if (!edit)
        return;
    edit->clear();
    edit->setPlaceholderText(tr("kept in the keyring, which did not answer"));
    // The remembered value is empty like the field, so an untouched key does not count as changed
    // and the caller can leave the keyring's copy alone. Anything typed makes keyChanged true.
    m_keysGiven.insert(name, QString());
    m_keyringNotice->setVisible(true);
}

bool PreferencesDialog::keyChanged(const QString& name) const
{
    // An unknown name is never changed. Emptying a field that was given "abc" is a change, so a
    // caller can tell a removed key from an untouched one.
    return m_keyEdits.contains(name) && keyValue(name) != m_keysGiven.value(name);
}

QString PreferencesDialog::keyValue(const QString& name) const
{
    const QLineEdit* edit = m_keyEdits.value(name);
    return edit ? edit->text().trimmed() : QString();
}

void PreferencesDialog::setAvailableLibraries(const QStringList& names)
{
    for (QComboBox* combo : std::as_const(m_classLibraryCombos)) {
        // Read before the items go, because removing the current item makes the box choose another
        // and replaces its text.
        const QString remembered = combo->currentText();
        // Removes from the end and stops at one item, so "(auto)" stays in place at index 0.
        while (combo->count() > 1)
            combo->removeItem(combo->count() - 1);
        for (const QString& name : names) {
            const QString trimmed = name.trimmed();
            // Blank names and repeats are left out: "Device" and " Device " make one entry.
            if (!trimmed.isEmpty() && combo->findText(trimmed, Qt::MatchExactly) < 0)
                combo->addItem(trimmed, trimmed);
        }
        // The automatic choice needs no restoring, since its item was never removed.
        if (remembered.isEmpty() || remembered == combo->itemText(0))
            continue;
        // A remembered library that is no longer in the list is put back as typed text. With
        // "MyLib" chosen and only "Device" available, the box still reads "MyLib" and
        // classDefaultLibrary still returns it.
        const int index = combo->findText(remembered, Qt::MatchExactly);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else
            combo->setEditText(remembered);
    }
}

void PreferencesDialog::setClassDefaultLibrary(const QString& cls, const QString& library)
{
    QComboBox* combo = m_classLibraryCombos.value(cls.trimmed());
    if (!combo)
        return;
    const QString name = library.trimmed();
    if (name.isEmpty()) {
        combo->setCurrentIndex(0);
        return;
    }
    // A library not in the list is kept as edit text, so this may be called before
    // setAvailableLibraries, which then selects the matching item if there is one.
    const int index = combo->findText(name, Qt::MatchExactly);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else
        combo->setEditText(name);
}

QString PreferencesDialog::classDefaultLibrary(const QString& cls) const
{
    const QComboBox* combo = m_classLibraryCombos.value(cls.trimmed());
    if (!combo)
        return QString();
    // Reads the visible text rather than the item data, because a typed name has no item behind
    // it.
    const QString text = combo->currentText().trimmed();
    // Compares with the item's own text, since "(auto)" is translated. An emptied box means the
    // same as the automatic choice.
    if (text.isEmpty() || text == combo->itemText(0))
        return QString();
    return text;
}

void PreferencesDialog::setFootprintDirs(const QStringList& dirs)
{
    m_footprintDirList->clear();
    for (const QString& dir : dirs) {
        // Blank entries are dropped but repeats are kept as rows; footprintDirs removes those on
        // reading. Given "/a", " /a " and "", the list shows "/a" twice and footprintDirs returns
        // it once.
        const QString trimmed = dir.trimmed();
        if (!trimmed.isEmpty())
            m_footprintDirList->addItem(trimmed);
    }
}

QStringList PreferencesDialog::footprintDirs() const
{
    QStringList dirs;
    for (int row = 0; row < m_footprintDirList->count(); ++row) {
        const QString dir = m_footprintDirList->item(row)->text().trimmed();
        // The first occurrence wins, so the directories keep the order of the rows.
        if (!dir.isEmpty() && !dirs.contains(dir))
            dirs.append(dir);
    }
    return dirs;
}

void PreferencesDialog::setAvailableFootprintLibraries(const QStringList& names)
{
    // Every class is offered the same libraries; what is ticked for each is set separately through
    // setClassFootprintLibraries.
    for (CheckableComboBox* box : std::as_const(m_classFootprintBoxes))
        box->setItems(names);
}

void PreferencesDialog::setClassFootprintLibraries(const QString& cls, const QStringList& names)
{
    CheckableComboBox* box = m_classFootprintBoxes.value(cls.trimmed());
    if (!box)
        return;
    // Names are trimmed and blank ones dropped before they reach the box. An empty result means
    // nothing ticked, which the page presents as all libraries.
    QStringList trimmed;
    for (const QString& name : names) {
        if (!name.trimmed().isEmpty())
            trimmed.append(name.trimmed());
    }
    box->setCheckedItems(trimmed);
}

QStringList PreferencesDialog::classFootprintLibraries(const QString& cls) const
{
    const CheckableComboBox* box = m_classFootprintBoxes.value(cls.trimmed());
    // An unknown class gives an empty list, the same answer as a class with nothing ticked.
    return box ? box->checkedItems() : QStringList();
}
