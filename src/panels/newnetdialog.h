#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class Project;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class QVBoxLayout;
class SchematicScene;

// The modal "Create New Net": a net name and pairs of pin references ("R1-1", "R1.1" or
// "R1:1") typed or picked on the canvas, checked against the document. The caller creates the
// net from netName() and pinRefs() after Accepted.
class NewNetDialog : public QDialog
{
    Q_OBJECT
public:
    using PinRefs = QList<QPair<QString, QString>>; // (reference, pin number), as Net::pins

    // Neither is owned; both may be null (no project fails validation, no scene no picking).
    NewNetDialog(Project* project, SchematicScene* scene, QWidget* parent = nullptr);
    ~NewNetDialog() override;

    QString netName() const;
    // The validated pins; empty when validation fails.
    PinRefs pinRefs() const;
    // `out` is written only on success. A pin is stored under the component's own reference,
    // so "r1-2" joins R1's pin 2.
    bool validatePinPairs(PinRefs& out, QString* error) const;

    void accept() override;

    struct Row
    {
        QLineEdit* first = nullptr;
        QLineEdit* second = nullptr;
        QPushButton* firstPick = nullptr;
        QPushButton* secondPick = nullptr;
    };
    const QList<Row>& rows() const { return m_rows; }
    QLineEdit* nameEdit() const { return m_nameEdit; }
    QLabel* errorLabel() const { return m_errorLabel; }
    bool isPicking() const { return m_pickFilter != nullptr; }

public slots:
    void onAddRowClicked();
    void onPickFromCanvas();

private:
    void endPick();

    Project* m_project = nullptr;
    SchematicScene* m_scene = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_errorLabel = nullptr;
    QList<Row> m_rows;
    QLineEdit* m_pickTarget = nullptr;
    QObject* m_pickFilter = nullptr;
};
