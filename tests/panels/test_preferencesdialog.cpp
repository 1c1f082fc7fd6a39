/*
 * Tests the preferences dialog by itself, then the way from stored preferences into it and back.
 * The first tests set and read fields and press the buttons, file choosers included. The later
 * ones call fillPreferencesDialog with a context and a credential store, edit the dialog, call
 * storePreferences and then look at QSettings and the store. Keys and passwords go to the
 * credential store and the rest to the settings, so both have to be checked. Filling comes before
 * editing, since storing writes only the keys that differ from what was filled in.
 */
#include "panels/checkablecombobox.h"
#include "panels/credentialstore.h"
#include "panels/footprintlibraries.h"
#include "panels/preferencesdialog.h"
#include "panels/preferencessettings.h"
#include "symbols/classlibrarysettings.h"

#include "helpers_library.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps credentials in a map the tests can look into, and fails by name on request. Reading has
// two kinds of nothing: an empty string for a name without a value, and nullopt for one that
// cannot be read. Adding a name to unreadable or refused switches the failure on, removing it
// switches it off again.
class MemoryCredentials : public CredentialStore
{
public:
    std::optional<QString> value(const QString& name) const override
    {
        // Asked before the map, so a name can hold a value and be unreadable at once; a test can
        // then see that the value is still there.
        if (unreadable.contains(name))
            return std::nullopt;
        return values.value(name);
    }
    bool setValue(const QString& name, const QString& value, QString* error) override
    {
        // A refusal leaves both the map and the log as they were. The caller must pass a place for
        // the error text, which the dialog later shows to the user.
        if (refused.contains(name)) {
            *error = QStringLiteral("the key file is 0 bytes long");
            return false;
        }
        // Logged whatever the value is, so clearing a key counts as a write too.
        written.append(name);
        // Blank text, spaces included, removes the name, so a cleared key is absent from the map
        // and not present with an empty value.
        if (value.trimmed().isEmpty())
            values.remove(name);
        else
            values.insert(name, value);
        return true;
    }
    QMap<QString, QString> values;
    // Names whose values exist but cannot be read (a keyring that does not answer).
    QSet<QString> unreadable;
    // Names whose values cannot be stored (a damaged key file).
    QSet<QString> refused;
    // Names of the accepted writes in call order, repeats included; refused ones are missing.
    QStringList written;
};

TEST(PreferencesDialog, GeneralFields)
{
    PreferencesDialog dialog;
    // QFont gives -1 as the point size of a font set in pixels. The dialog must still come up with
    // a usable size, here 10.
    QFont pixelFont(QStringLiteral("DejaVu Sans"));
    pixelFont.setPixelSize(13);
    dialog.setUiFont(pixelFont);
    EXPECT_EQ(dialog.uiFont().pointSize(), 10);
    QFont font(QStringLiteral("DejaVu Sans"), 14);
    dialog.setUiFont(font);
    EXPECT_EQ(dialog.uiFont().pointSize(), 14);
    EXPECT_EQ(dialog.uiFont().family(), QFont(QStringLiteral("DejaVu Sans")).family());

    struct Case
    {
        double in;
        double out;
    };
    // Values outside 0.1 to 10 go to the nearer end (0.05 to 0.1, 12 to 10); those within keep
    // three decimals, so 1.2345 comes out as 1.234.
    for (const Case c : {Case{0.05, 0.1}, Case{12, 10}, Case{2.54, 2.54}, Case{1.2345, 1.234}}) {
        dialog.setGridMm(c.in);
        dialog.setSymbolEditorGridMm(c.in);
        EXPECT_DOUBLE_EQ(dialog.gridMm(), c.out) << c.in;
        EXPECT_DOUBLE_EQ(dialog.symbolEditorGridMm(), c.out) << c.in;
    }

    // The arrows step through KiCad's schematic grids, from wherever the box stands; a typed
    // value in between stays as typed.
    const QList<QDoubleSpinBox*> grids = dialog.findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(grids.size(), 2);
    for (QDoubleSpinBox* box : grids) {
        struct Step
        {
            double from;
            Qt::Key key;
            double to;
        };
        // The steps are 0.127, 0.254, 0.635, 1.27 and 2.54. From between two of them an arrow goes
        // to the next one in its direction: 1.0 goes up to 1.27 or down to 0.635. At either end
        // the value stays, and 10, above the largest step, comes down to 2.54.
        for (const Step step :
             {Step{1.27, Qt::Key_Up, 2.54}, Step{2.54, Qt::Key_Up, 2.54}, Step{1.27, Qt::Key_Down, 0.635},
              Step{0.635, Qt::Key_Down, 0.254}, Step{0.254, Qt::Key_Down, 0.127}, Step{0.127, Qt::Key_Down, 0.127},
              Step{1.0, Qt::Key_Up, 1.27}, Step{1.0, Qt::Key_Down, 0.635}, Step{10, Qt::Key_Down, 2.54}}) {
            box->setValue(step.from);
            QTest::keyClick(box, step.key);
            EXPECT_DOUBLE_EQ(box->value(), step.to) << step.from;
        }
        box->setValue(1.0);
        EXPECT_DOUBLE_EQ(box->value(), 1.0);
    }

    // The device choice is fixed at the CPU.
    EXPECT_EQ(dialog.inferenceDevice(), "cpu");
    EXPECT_FALSE(dialog.deviceCombo()->isEnabled());
    EXPECT_EQ(dialog.deviceCombo()->currentText(), "CPU only (slow - minutes per image)");
    // Being disabled stops the user, not the setter: a known name is taken, and an unknown one
    // such as tpu turns into auto.
    dialog.setInferenceDevice("cuda");
    EXPECT_EQ(dialog.inferenceDevice(), "cuda");
    dialog.setInferenceDevice("tpu");
    EXPECT_EQ(dialog.inferenceDevice(), "auto");
}

TEST(PreferencesDialog, SecretsShowOnlyWhileShowIsHeld)
{
    PreferencesDialog dialog;
    dialog.show();
    // Runs over the dialog's own table, so a key added there is tested too: it needs a field, and
    // a show button exactly when it is marked secret.
    for (const PreferencesDialog::CredentialKey& key : PreferencesDialog::credentialKeys()) {
        const QString name = QString::fromLatin1(key.name);
        QLineEdit* edit = dialog.keyEdit(name);
        ASSERT_TRUE(edit) << key.name;
        QPushButton* show = dialog.showButton(name);
        EXPECT_EQ(show != nullptr, key.secret) << key.name;
        EXPECT_EQ(edit->echoMode(), key.secret ? QLineEdit::Password : QLineEdit::Normal) << key.name;
        if (!show)
            continue;
        // A checkable button would stay down after a click and leave the secret readable; this one
        // reveals it just between press and release.
        EXPECT_FALSE(show->isCheckable());
        QTest::mousePress(show, Qt::LeftButton);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        QTest::mouseRelease(show, Qt::LeftButton);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        // A click leaves it hidden.
        QTest::mouseClick(show, Qt::LeftButton);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    }

    // Spaces around a value are dropped, as they easily come along when a key is pasted. An
    // unknown name is ignored when set and reads as empty.
    dialog.setKeyValue("mouser_api_key", "  abc  ");
    EXPECT_EQ(dialog.keyValue("mouser_api_key"), "abc");
    dialog.setKeyValue("no_such_key", "x");
    EXPECT_EQ(dialog.keyValue("no_such_key"), "");
}

TEST(PreferencesDialog, ClassDefaultLibraries)
{
    PreferencesDialog dialog;
    // Names are trimmed, blanks dropped and duplicates merged, so four offers leave two. The
    // (auto) entry at index 0 makes the count 3.
    dialog.setAvailableLibraries({"Device", " kelvora ", "", "Device"});
    QComboBox* resistor = dialog.classLibraryCombo("resistor");
    ASSERT_TRUE(resistor);
    EXPECT_EQ(resistor->count(), 3);
    // Class names are matched in their exact letter case: gnd has a combo, GND has none.
    ASSERT_TRUE(dialog.classLibraryCombo("gnd"));
    EXPECT_FALSE(dialog.classLibraryCombo("GND"));

    dialog.setClassDefaultLibrary("resistor", "kelvora");
    EXPECT_EQ(dialog.classDefaultLibrary("resistor"), "kelvora");
    // Class and library are both trimmed. The library is not among the offers, yet it is kept, so
    // a choice survives when its library cannot be found.
    dialog.setClassDefaultLibrary(" capacitor ", " mylib ");
    EXPECT_EQ(dialog.classDefaultLibrary("capacitor"), "mylib");

    // New offers keep what each class shows.
    dialog.setAvailableLibraries({"Other"});
    EXPECT_EQ(dialog.classDefaultLibrary("resistor"), "kelvora");
    EXPECT_EQ(dialog.classDefaultLibrary("capacitor"), "mylib");

    // The (auto) entry and blank text both mean that no default is set, and read back as empty;
    // the word itself must not end up as a library name.
    for (const char* text : {"(auto)", "  (auto)  ", "", "   "}) {
        resistor->setEditText(QString::fromLatin1(text));
        EXPECT_EQ(dialog.classDefaultLibrary("resistor"), "") << text;
    }
    resistor->setEditText("  typed  ");
    EXPECT_EQ(dialog.classDefaultLibrary("resistor"), "typed");
    // The reverse way: an empty default selects the (auto) entry at index 0.
    dialog.setClassDefaultLibrary("resistor", "");
    EXPECT_EQ(resistor->currentIndex(), 0);
    EXPECT_EQ(dialog.classDefaultLibrary("nonsense"), "");
}

TEST(PreferencesDialog, FootprintFoldersAndLibraries)
{
    IsolatedSettings settings;
    PreferencesDialog dialog;
    // The list has a row for each text that is not empty, the padded one included, which makes
    // three. footprintDirs() trims and drops the repeat, which leaves two.
    dialog.setFootprintDirs({"/a", " /a ", "", "/b"});
    EXPECT_EQ(dialog.footprintDirList()->count(), 3);
    EXPECT_EQ(dialog.footprintDirs(), (QStringList{"/a", "/b"}));

    QPushButton* remove = nullptr;
    QPushButton* add = nullptr;
    // Found by their labels, so a reworded button ends the test at the assert below.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == "Remove")
            remove = button;
        if (button->text() == "Add Directory...")
            add = button;
    }
    ASSERT_TRUE(remove && add);
    EXPECT_FALSE(remove->isEnabled());
    // Selecting a row is what enables Remove. Row 0 is the plain /a; once it is gone the padded
    // row still reads as /a, so the folders stay the same while the list is one row shorter.
    dialog.footprintDirList()->item(0)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(dialog.footprintDirs(), (QStringList{"/a", "/b"})); // the padded copy stays
    EXPECT_EQ(dialog.footprintDirList()->count(), 2);

    // A new folder is appended; the same folder again changes nothing.
    const QString chosen = settings.path("footprints");
    // Made beforehand, since a directory chooser accepts only a folder that exists.
    ASSERT_TRUE(QDir().mkpath(chosen));
    for (int i = 0; i < 2; ++i) {
        // The click on Add does not return until the chooser is closed, so its answer has to be
        // arranged first, and anew for each round.
        answerNextModal([chosen](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(files);
            EXPECT_EQ(files->windowTitle(), "Choose a footprint library directory");
            files->selectFile(chosen);
            // The name field, which has the focus, keeps its text through selectFile: type it.
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(chosen);
            // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the
            // call still runs the file dialog's own checks.
            static_cast<QDialog*>(files)->accept();
        });
        add->click();
    }
    EXPECT_EQ(dialog.footprintDirs(), (QStringList{"/a", "/b", chosen}));

    // The offers come before the choice, because a class can hold only libraries that are offered:
    // the padded name is trimmed and found, Missing is dropped.
    dialog.setAvailableFootprintLibraries({"Resistor_SMD", "Capacitor_SMD"});
    dialog.setClassFootprintLibraries(" resistor ", {" Resistor_SMD ", "Missing"});
    EXPECT_EQ(dialog.classFootprintLibraries("resistor"), QStringList{"Resistor_SMD"});
    EXPECT_TRUE(dialog.classFootprintLibraries("capacitor").isEmpty());
    EXPECT_TRUE(dialog.classFootprintLibraries("nonsense").isEmpty());
}

// The detector script: empty looks beside the application (the field says where); Browse picks a
// file, kept as an absolute path.
TEST(PreferencesDialog, DetectorScriptIsChosenAsAnAbsoluteFile)
{
    TemporarySettings settings;
    const QString script = settings.path("detector/find_parts.py");
    ASSERT_TRUE(QDir().mkpath(settings.path("detector")));
    // An empty file will do; the chooser only needs it to exist, and nothing runs it here.
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    PreferencesDialog dialog;
    dialog.setDetectorSearchFolders({"/opt/kelvora/windows-py-venv/Lib/site-packages", "/opt/kelvora/scripts"});
    // The hint naming the folder is placeholder text and not a value, so the script still reads as
    // empty. Of the two search folders it names just the scripts one and leaves out site-packages.
    EXPECT_EQ(dialog.detectorScript(), QString());
    EXPECT_EQ(dialog.detectorScriptEdit()->placeholderText(),
              "Beside the application: " + QDir::toNativeSeparators("/opt/kelvora/scripts"));
    dialog.setDetectorScript("  /elsewhere/x.py ");
    EXPECT_EQ(dialog.detectorScript(), "/elsewhere/x.py");

    answerNextModal([script](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(files);
        EXPECT_EQ(files->windowTitle(), "Choose the detector script");
        files->selectFile(script);
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(script);
        static_cast<QDialog*>(files)->accept();
    });
    dialog.detectorBrowseButton()->click();
    EXPECT_EQ(dialog.detectorScript(), script);
}

TEST(PreferencesDialog, ApplyAcceptsLikeOk)
{
    PreferencesDialog dialog;
    QPushButton* apply = nullptr;
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        // Some platforms put a mnemonic into button texts, as in "&Apply", so the ampersand is
        // removed before comparing.
        if (button->text().remove('&') == "Apply")
            apply = button;
    }
    ASSERT_TRUE(apply);
    // Apply ends with the same result as OK, so whoever runs the dialog has one outcome to act on.
    apply->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Every field goes from the settings into the dialog and back out unchanged, and every
// change made in the dialog lands in its setting.
TEST(PreferencesSettings, RoundTripEveryField)
{
    IsolatedSettings settings;
    MemoryCredentials credentials;
    credentials.values = {
        {"mouser_api_key", "m-key"}, {"digikey_client_id", "dk-id"}, {"digikey_client_secret", "dk-secret"},
        {"digikey_sandbox", "0"},    {"cse_username", "me"},         {"cse_password", "pw"}};
    // QSettings objects for the same place share their contents within a process, so this one sees
    // what storePreferences writes through another without a sync.
    QSettings s;
    s.setValue("ui/symedit_grid_mm", 0.635);
    // This choice does not come through: the filled dialog shows cpu, and storing it unchanged
    // writes cpu over the cuda set here.
    s.setValue("pipeline/device", "cuda");
    s.setValue("import/detectorScript", "/opt/detector/find.py");
    s.setValue("import/class_default_library/resistor", "kelvora");
    s.setValue("import/class_default_library/ic", "GoneLib"); // no longer on disk
    s.setValue("libraries/footprint_class_libs/resistor", QStringList{"Resistor_SMD", "Unscanned"});
    setFootprintLibraryDirs({"/fp/one", "/fp/two"});

    PreferencesContext context;
    context.uiFont = QFont(QStringLiteral("DejaVu Sans"), 11);
    // No ui/grid_mm is stored yet, so the 2.54 in the dialog can come only from the scene; the
    // first storing then writes the setting.
    context.sceneGridMm = 2.54;
    context.diskLibraryNames = {"kelvora", "Device"};
    context.footprintLibraryNames = {"Resistor_SMD", "Capacitor_SMD"};

    {
        PreferencesDialog dialog;
        fillPreferencesDialog(dialog, context, credentials);
        EXPECT_EQ(dialog.uiFont().pointSize(), 11);
        EXPECT_DOUBLE_EQ(dialog.gridMm(), 2.54);
        EXPECT_DOUBLE_EQ(dialog.symbolEditorGridMm(), 0.635);
        EXPECT_EQ(dialog.inferenceDevice(), "cpu");
        EXPECT_EQ(dialog.detectorScript(), "/opt/detector/find.py");
        EXPECT_EQ(dialog.keyValue("digikey_client_secret"), "dk-secret");
        EXPECT_EQ(dialog.classDefaultLibrary("resistor"), "kelvora");
        EXPECT_EQ(dialog.classDefaultLibrary("ic"), "GoneLib");
        QComboBox* combo = dialog.classLibraryCombo("capacitor");
        // After (auto) come the disk's libraries and the stored one that is gone, in sorted order.
        // A library set for one class is thus offered to the others, even if the disk no longer
        // has it.
        EXPECT_EQ(combo->itemText(1), "Device");
        EXPECT_EQ(combo->itemText(2), "GoneLib");
        EXPECT_EQ(combo->itemText(3), "kelvora");
        EXPECT_EQ(dialog.footprintDirs(), (QStringList{"/fp/one", "/fp/two"}));
        EXPECT_EQ(dialog.classFootprintLibraries("resistor"), QStringList{"Resistor_SMD"});
        storePreferences(dialog, credentials); // OK unchanged
    }
    // An untouched dialog writes no key at all, not even the same value again.
    EXPECT_TRUE(credentials.written.isEmpty()) << credentials.written.join(' ').toStdString();
    EXPECT_EQ(s.value("ui/font/pointSize").toInt(), 11);
    EXPECT_DOUBLE_EQ(s.value("ui/grid_mm").toDouble(), 2.54);
    EXPECT_DOUBLE_EQ(s.value("ui/symedit_grid_mm").toDouble(), 0.635);
    EXPECT_EQ(s.value("pipeline/device").toString(), "cpu");
    EXPECT_EQ(s.value("import/detectorScript").toString(), "/opt/detector/find.py");
    EXPECT_EQ(credentials.values.size(), 6);
    EXPECT_EQ(classDefaultLibrary("ic"), "GoneLib");
    EXPECT_EQ(footprintLibraryDirs(), (QStringList{"/fp/one", "/fp/two"}));
    // A stored library the scan did not find is dropped.
    EXPECT_EQ(footprintClassLibraries("resistor"), QStringList{"Resistor_SMD"});

    // Now every field changed.
    context.sceneGridMm.reset();
    {
        PreferencesDialog dialog;
        fillPreferencesDialog(dialog, context, credentials);
        EXPECT_DOUBLE_EQ(dialog.gridMm(), 2.54); // without a scene, the stored grid
        dialog.setUiFont(QFont(QStringLiteral("DejaVu Serif"), 13));
        dialog.setGridMm(1.0);
        dialog.setSymbolEditorGridMm(2.0);
        dialog.setDetectorScript(" ");
        dialog.keyEdit("digikey_client_secret")->clear();
        dialog.keyEdit("mouser_api_key")->setText("new-key");
        dialog.setClassDefaultLibrary("resistor", "");
        dialog.setClassDefaultLibrary("capacitor", "Device");
        dialog.setFootprintDirs({"/fp/three"});
        dialog.setClassFootprintLibraries("resistor", {});
        dialog.setClassFootprintLibraries("capacitor", {"Capacitor_SMD", "Resistor_SMD"});
        storePreferences(dialog, credentials);
    }
    EXPECT_EQ(s.value("ui/font/family").toString(), QFont(QStringLiteral("DejaVu Serif")).family());
    EXPECT_EQ(s.value("ui/font/pointSize").toInt(), 13);
    EXPECT_DOUBLE_EQ(s.value("ui/grid_mm").toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(s.value("ui/symedit_grid_mm").toDouble(), 2.0);
    // An emptied field removes its setting instead of storing an empty value, which is why
    // contains() is asked here and for the two class choices below.
    EXPECT_FALSE(s.contains("import/detectorScript"));
    EXPECT_FALSE(credentials.values.contains("digikey_client_secret"));
    EXPECT_EQ(credentials.values.value("mouser_api_key"), "new-key");
    EXPECT_FALSE(s.contains("import/class_default_library/resistor"));
    EXPECT_EQ(classDefaultLibrary("capacitor"), "Device");
    EXPECT_EQ(footprintLibraryDirs(), QStringList{"/fp/three"});
    EXPECT_FALSE(s.contains("libraries/footprint_class_libs/resistor"));
    // Chosen as capacitor, then resistor; they come back in the order in which the context offered
    // them.
    EXPECT_EQ(footprintClassLibraries("capacitor"), (QStringList{"Resistor_SMD", "Capacitor_SMD"}));
    // No credential ever reaches the settings file.
    for (const QString& key : s.allKeys()) {
        // Looked for as parts of the text, so a key inside a longer value would be noticed as
        // well. The replaced key is on the list along with the new one.
        for (const char* secret : {"m-key", "new-key", "dk-id", "dk-secret"})
            EXPECT_FALSE(s.value(key).toString().contains(secret)) << key.toStdString();
    }
}

} // namespace

// A key kept in a keyring that did not answer shows empty, with the reason on the Keys page; OK
// writes only the keys the user changed, so that the keyring's keys stay reachable.
TEST(PreferencesSettings, AKeyThatCannotBeReadIsNeverCleared)
{
    IsolatedSettings settings;
    MemoryCredentials credentials;
    credentials.values = {{"mouser_api_key", "m-key"}, {"digikey_client_id", "dk-id"}, {"cse_username", "me"}};
    credentials.unreadable = {"mouser_api_key", "digikey_client_id"};
    PreferencesContext context;
    context.uiFont = QFont(QStringLiteral("DejaVu Sans"), 10);

    const struct
    {
        const char* what;
        std::function<void(PreferencesDialog&)> edit;
        // The exact names that storing may write after the edit. " me " trims to the value already
        // there and counts as unchanged, while clearing a field that could be read is a change and
        // is written.
        QStringList written;
    } cases[] = {
        {"untouched", [](PreferencesDialog&) {}, {}},
        {"typed and taken back", [](PreferencesDialog& d) { d.keyEdit("cse_username")->setText(" me "); }, {}},
        {"a new key typed over an unreadable one",
         [](PreferencesDialog& d) { d.keyEdit("mouser_api_key")->setText("typed"); },
         {"mouser_api_key"}},
        {"a readable key cleared", [](PreferencesDialog& d) { d.keyEdit("cse_username")->clear(); }, {"cse_username"}},
    };
    // The cases share one store, so their order matters. The third leaves "typed" behind, which
    // the last block reads back; the fourth removes cse_username, which each round expects to find
    // at its start, and so has to come last.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The store is kept from case to case, but its log must start empty to show this case's
        // writes alone.
        credentials.written.clear();
        PreferencesDialog dialog;
        fillPreferencesDialog(dialog, context, credentials);
        // isHidden() asks for the label's own state. The dialog is not shown here, so isVisible()
        // would be false with or without a notice.
        EXPECT_FALSE(dialog.findChild<QLabel*>("keyringNotice")->isHidden());
        for (const char* name : {"mouser_api_key", "digikey_client_id"}) {
            // An unreadable key has the same empty value as one that was never set; the
            // placeholder is what tells the user the two apart.
            EXPECT_EQ(dialog.keyValue(name), QString());
            EXPECT_EQ(dialog.keyEdit(name)->placeholderText(), "kept in the keyring, which did not answer");
        }
        EXPECT_EQ(dialog.keyValue("cse_username"), "me");
        c.edit(dialog);
        storePreferences(dialog, credentials);
        EXPECT_EQ(credentials.written, c.written);
    }
    EXPECT_EQ(credentials.values.value("digikey_client_id"), "dk-id");

    // Everything read: no word of the keyring.
    credentials.unreadable.clear();
    PreferencesDialog dialog;
    fillPreferencesDialog(dialog, context, credentials);
    EXPECT_TRUE(dialog.findChild<QLabel*>("keyringNotice")->isHidden());
    EXPECT_EQ(dialog.keyValue("mouser_api_key"), "typed");
}

// A key the store cannot keep (a damaged key file) is said on the Keys page as OK is pressed,
// and the dialog stays open with what was typed, storing nothing else; once the store can keep
// it, OK closes the dialog.
TEST(PreferencesSettings, AKeyThatCannotBeStoredIsSaidInTheDialog)
{
    IsolatedSettings settings;
    MemoryCredentials credentials;
    credentials.refused = {"mouser_api_key"};
    PreferencesContext context;
    context.uiFont = QFont(QStringLiteral("DejaVu Sans"), 10);
    context.sceneGridMm = 1.27;
    PreferencesDialog dialog;
    fillPreferencesDialog(dialog, context, credentials);
    // Runs as the dialog is being accepted, and its result decides whether the dialog closes. The
    // lambda holds dialog and credentials by reference, so both must still exist at every OK.
    dialog.setStoreOnAccept([&] { return storePreferences(dialog, credentials); });
    dialog.show();
    // The visibility checks and the real mouse clicks below need the window on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // A change that has nothing to do with the keys: it must stay unstored while a key is refused,
    // and still be there for the second OK.
    dialog.setGridMm(2.54);
    QTest::keyClicks(dialog.keyEdit("mouser_api_key"), QStringLiteral("typed-key"));
    QTest::keyClicks(dialog.keyEdit("cse_username"), QStringLiteral("me"));
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QTest::mouseClick(ok, Qt::LeftButton);

    EXPECT_TRUE(dialog.isVisible());
    const auto* notice = dialog.findChild<QLabel*>("keysNotStored");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    // Made of the key's label, not its internal name, and the error text that setValue filled in.
    EXPECT_EQ(notice->text(), "Mouser API key not stored: the key file is 0 bytes long");
    // Index 1 is the Keys page. It has to be in front for the notice to be seen, as a label on a
    // covered tab does not count as visible.
    EXPECT_EQ(dialog.findChild<QTabWidget*>()->currentIndex(), 1);
    EXPECT_EQ(dialog.keyValue("mouser_api_key"), "typed-key");
    // The settings had no grid before, so finding one would mean that it was written although a
    // key had failed. Storing has to try the keys first.
    EXPECT_FALSE(QSettings().contains("ui/grid_mm"));

    credentials.refused.clear();
    // Nothing is typed again: the second OK stores what stayed in the fields, the grid included.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(credentials.values.value("mouser_api_key"), "typed-key");
    EXPECT_EQ(credentials.values.value("cse_username"), "me");
    EXPECT_DOUBLE_EQ(QSettings().value("ui/grid_mm").toDouble(), 2.54);
}
