#include "mainwindow/exportschematicdialog.h"

#include "io/schematicformat.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

ExportSchematicDialog::ExportSchematicDialog(const QStringList& sheetNames, int currentSheet,
                                             const QString& fallbackName, const QString& startFolder, QWidget* parent)
    : QDialog(parent)
    , m_sheetNames(sheetNames)
    , m_fallbackName(fallbackName)
{
    setWindowTitle(tr("Export Schematic"));
    auto* form = new QFormLayout(this);

    m_format = new QComboBox(this);
    for (const SchematicWriter* writer : schematicWriters())
        m_format->addItem(writer->choiceText(), writer->formatId());
    form->addRow(tr("Format:"), m_format);

    m_sheet = new QComboBox(this);
    m_sheet->addItems(sheetNames);
    if (!sheetNames.isEmpty())
        m_sheet->setCurrentIndex(std::clamp(currentSheet, 0, int(sheetNames.size()) - 1));
    form->addRow(tr("Sheet:"), m_sheet);

    m_name = new QLineEdit(this);
    form->addRow(tr("Name:"), m_name);

    auto* folderRow = new QWidget(this);
    auto* folderLayout = new QHBoxLayout(folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    m_folder = new QLineEdit(startFolder.isEmpty() ? QDir::homePath() : startFolder, folderRow);
    auto* browse = new QPushButton(tr("Browse..."), folderRow);
    auto* saveAs = new QPushButton(tr("Save As File..."), folderRow);
    folderLayout->addWidget(m_folder, 1);
    folderLayout->addWidget(browse);
    folderLayout->addWidget(saveAs);
    form->addRow(tr("Output dir:"), folderRow);

    m_modeRow = new QWidget(this);
    auto* modeLayout = new QHBoxLayout(m_modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    m_overwrite = new QRadioButton(tr("Overwrite existing"), m_modeRow);
    m_merge = new QRadioButton(m_modeRow);
    m_overwrite->setChecked(true);
    modeLayout->addWidget(m_overwrite);
    modeLayout->addWidget(m_merge);
    modeLayout->addStretch(1);
    form->addRow(tr("Write mode:"), m_modeRow);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    m_name->setText(defaultName(m_sheet->currentIndex()));
    connect(m_sheet, &QComboBox::currentIndexChanged, this, [this](int index) { m_name->setText(defaultName(index)); });
    connect(browse, &QPushButton::clicked, this, &ExportSchematicDialog::onBrowse);
    connect(saveAs, &QPushButton::clicked, this, &ExportSchematicDialog::onSaveAsFile);
    connect(m_format, &QComboBox::currentIndexChanged, this, &ExportSchematicDialog::onFormatChanged);
    onFormatChanged();
}

QString ExportSchematicDialog::defaultName(int index) const
{
    const bool isSheet = index >= 0 && index < m_sheetNames.size();
    const QString sheet = isSheet ? m_sheetNames.at(index) : QString();
    if (const QString last = m_lastNames.value(sheet).trimmed(); !last.isEmpty())
        return last;
    if (isSheet)
        return sheet;
    return m_fallbackName.isEmpty() ? QStringLiteral("schematic") : m_fallbackName;
}

void ExportSchematicDialog::setLastNames(const QHash<QString, QString>& namesBySheet)
{
    m_lastNames = namesBySheet;
    m_name->setText(defaultName(m_sheet->currentIndex()));
}

QString ExportSchematicDialog::sheetName() const
{
    const int index = sheetIndex();
    return index >= 0 && index < m_sheetNames.size() ? m_sheetNames.at(index) : QString();
}

QString ExportSchematicDialog::format() const
{
    return m_format->currentData().toString();
}

const SchematicWriter& ExportSchematicDialog::writer() const
{
    const SchematicWriter* chosen = schematicWriterFor(format());
    return chosen ? *chosen : *schematicWriters().constFirst();
}

int ExportSchematicDialog::sheetIndex() const
{
    return m_sheet->currentIndex();
}

QString ExportSchematicDialog::baseName() const
{
    return m_name->text().trimmed();
}

QString ExportSchematicDialog::outputFolder() const
{
    return m_folder->text().trimmed();
}

bool ExportSchematicDialog::merge() const
{
    return m_merge->isChecked() && writer().mergesIntoExisting();
}

void ExportSchematicDialog::onBrowse()
{
    const QString start = m_folder->text().isEmpty() ? QDir::homePath() : m_folder->text();
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Choose export directory"), start, QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        m_folder->setText(chosen);
}

void ExportSchematicDialog::onSaveAsFile()
{
    const QString filter = fileFilter(writer());
    const QString extension = writer().suffix();
    QString folder = m_folder->text().trimmed();
    if (folder.isEmpty())
        folder = QDir::homePath();
    const QString proposed = QDir(folder).filePath(m_name->text().trimmed() + extension);
    const QString chosen = QFileDialog::getSaveFileName(this, tr("Export schematic to file"), proposed, filter);
    if (chosen.isEmpty())
        return;
    takeSavePath(chosen.endsWith(extension, Qt::CaseInsensitive) ? chosen : chosen + extension);
}

void ExportSchematicDialog::takeSavePath(const QString& path)
{
    const QFileInfo info(path);
    m_folder->setText(info.absolutePath());
    QString name = info.completeBaseName();
    if (name.endsWith(QLatin1String(".kicad"), Qt::CaseInsensitive))
        name.chop(6);
    m_name->setText(name);
}

void ExportSchematicDialog::onFormatChanged()
{
    const SchematicWriter& chosen = writer();
    m_modeRow->setEnabled(chosen.mergesIntoExisting());
    if (chosen.mergesIntoExisting())
        m_merge->setText(tr("Merge into existing %1").arg(chosen.suffix()));
    else
        m_overwrite->setChecked(true);
}

ExportSchematicDialog::Choices ExportSchematicDialog::choices() const
{
    return {format(), sheetIndex(), m_name->text(), m_folder->text(), m_merge->isChecked()};
}

void ExportSchematicDialog::restoreChoices(const Choices& choices)
{
    if (const int format = m_format->findData(choices.format); format >= 0)
        m_format->setCurrentIndex(format);
    if (choices.sheet >= 0 && choices.sheet < m_sheet->count())
        m_sheet->setCurrentIndex(choices.sheet); // puts the sheet's name in, replaced below
    m_name->setText(choices.name);
    m_folder->setText(choices.folder);
    if (choices.merge && writer().mergesIntoExisting())
        m_merge->setChecked(true);
}
