/*
 * Fills a checkable list from the document's nets and passes the user's choices on as signals. A
 * refresh either rebuilds the list at once or marks it stale, and the visibility signal makes up
 * for it when the dock appears. The list items hold the state: check marks and net names are read
 * back from them, both to answer a route request and to carry the marks across a rebuild.
 */
#include "netsdock.h"

#include "canvas/itempainting.h"
#include "model/project.h"

#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

NetsDock::NetsDock(QWidget* parent)
    : QDockWidget(tr("Nets"), parent)
{
    setObjectName(QStringLiteral("NetsDock"));
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    m_filterEdit = new QLineEdit(content);
    m_filterEdit->setPlaceholderText(tr("Filter nets..."));
    m_filterEdit->setClearButtonEnabled(true);
    layout->addWidget(m_filterEdit);
    m_netList = new QListWidget(content);
    m_netList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_netList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_autoRouteButton = new QPushButton(tr("Auto-route selected"), content);
    m_newNetButton = new QPushButton(tr("New Net..."), content);
    buttons->addWidget(m_autoRouteButton);
    buttons->addWidget(m_newNetButton);
    layout->addLayout(buttons);
    setWidget(content);

    connect(m_filterEdit, &QLineEdit::textChanged, this, &NetsDock::onFilterChanged);
    connect(m_autoRouteButton, &QPushButton::clicked, this, &NetsDock::onAutoRouteClicked);
    connect(m_newNetButton, &QPushButton::clicked, this, &NetsDock::onNewNetClicked);
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool onScreen) {
        m_onScreen = onScreen;
        // Coming back on screen with an up-to-date list costs nothing; only a refresh put off
        // meanwhile is made up for.
        if (onScreen && m_stale)
            refreshNets();
    });
}

NetsDock::~NetsDock() = default;

void NetsDock::setNetColours(std::function<QColor(const QString&)> colourOf)
{
    m_colourOf = std::move(colourOf);
}

void NetsDock::setDocument(Project* project)
{
    m_document = project;
    refreshWhenShown();
}

void NetsDock::refreshWhenShown()
{
    if (m_onScreen)
        refreshNets();
    else
        m_stale = true;
}

void NetsDock::refreshNets()
{
    m_stale = false;
    // Read before clear(), which deletes the items that hold the check marks. The marks go by
    // name, so a renamed net comes back unchecked.
    const QStringList checkedList = checkedNetNames();
    const QSet<QString> checked(checkedList.begin(), checkedList.end());
    m_netList->clear();
    if (!m_document)
        return;
    // Nets share a few hundred colours: one swatch per colour, not one per net.
    QHash<QRgb, QIcon> swatches;
    for (const Net& net : std::as_const(m_document->nets)) {
        // A net GND with one pin reads "GND  (1 pin)", with three "GND  (3 pins)"; the bare name
        // is kept apart in UserRole.
        const qsizetype pins = net.pins.size();
        // Filled before it joins the list, so its setters notify no view.
        auto* item = new QListWidgetItem(
            QStringLiteral("%1  (%2 pin%3)").arg(net.name).arg(pins).arg(pins == 1 ? QString() : QStringLiteral("s")));
        item->setData(Qt::UserRole, net.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(checked.contains(net.name) ? Qt::Checked : Qt::Unchecked);
        const QColor colour = m_colourOf ? m_colourOf(net.name) : netColor(net.name);
        auto swatch = swatches.find(colour.rgba());
        if (swatch == swatches.end()) {
            QPixmap filled(12, 12);
            filled.fill(colour);
            swatch = swatches.insert(colour.rgba(), QIcon(filled));
        }
        item->setIcon(*swatch);
        m_netList->addItem(item);
    }
    // New items start out visible, so the filter still typed in is applied again.
    onFilterChanged(m_filterEdit->text());
}

QStringList NetsDock::checkedNetNames() const
{
    QStringList names;
    for (int row = 0; row < m_netList->count(); ++row) {
        const QListWidgetItem* item = m_netList->item(row);
        if (item->checkState() == Qt::Checked)
            names.append(item->data(Qt::UserRole).toString());
    }
    return names;
}

void NetsDock::onFilterChanged(const QString& text)
{
    const QString f = text.trimmed().toLower();
    for (int row = 0; row < m_netList->count(); ++row) {
        QListWidgetItem* item = m_netList->item(row);
        // The whole row text is searched, pin count included: "3 pin" keeps a net listed as "SCK
        // (3 pins)". Hiding leaves the check mark alone, so a hidden net still goes out with a
        // route request.
        item->setHidden(!f.isEmpty() && !item->text().toLower().contains(f));
    }
}

void NetsDock::onAutoRouteClicked()
{
    emit routeRequested(checkedNetNames());
}

void NetsDock::onNewNetClicked()
{
    emit newNetRequested();
}
