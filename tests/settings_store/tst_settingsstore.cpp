/*
 * Tests SettingsStore against real INI files in a temporary folder. It checks that absent values
 * are told apart from stored ones, that text written by another process is parsed, that typed
 * readers and writers keep their fallbacks and file format, that bound and direct readers differ,
 * and that an unwritable file is reported. Data rows name readers and writers as text, and
 * typedRead and typedWrite map each name to its accessor, so one test function covers them all.
 * PermissionBitsHold makes the permission rows fail the same way when run as root.
 */
#include "settings_store/SettingsStore.h"

#include "core/OverlayDimLevel.h"
#include "core/SettingsHubTab.h"
#include "core/WorkflowTypes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// While it lives, the calling thread obeys file permission bits as any user does, root
// included: root's power to write past them is switched off, and back on at the end.
class PermissionBitsHold
{
public:
    // Saves the thread's current capability sets first. If capget fails, the constructor returns
    // with m_reduced false, so nothing is lowered and the destructor restores nothing.
    PermissionBitsHold()
    {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        // Version 3 capabilities span two 32-bit words. Both capability numbers cleared here are
        // below 32, so only word 0 changes. Only the effective bits are dropped; the permitted set
        // stays, which lets the destructor raise them again.
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Records whether the lowering took effect, so the destructor restores only a change that
        // really happened.
        m_reduced = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    // Puts back the exact sets read by capget.
    ~PermissionBitsHold()
    {
        if (m_reduced)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // Copies are deleted because each copy would restore the capabilities again when destroyed.
    PermissionBitsHold(const PermissionBitsHold &) = delete;
    PermissionBitsHold &operator=(const PermissionBitsHold &) = delete;

private:
    // A pid of 0 in the header means the calling thread, and version 3 is why the data is an array
    // of two structs.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_reduced = false;
};

// Turns an optional enumeration into its raw text via rawValue, or an invalid QVariant for
// nullopt. This matches the rows' "nothing" column.
template<typename E> QVariant raw(const std::optional<E> &value)
{
    return value ? QVariant(rawValue(*value)) : QVariant();
}

// Same as raw, but for plain values such as the hotkey numbers. fromValue keeps the type, so a
// stored 19 compares equal to a row's 19u.
template<typename T> QVariant optional(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// Each typed read, by name, as a QVariant; invalid stands for nullopt. Enumerations come
// back as their raw values, dim levels as numbers.
QVariant typedRead(const SettingsStore &store, const QString &reader)
{
    // Built once, on first use. Readers that return a plain enumeration are wrapped in
    // std::optional so raw can serve them too. overlayDimLevel has two entries, one for each
    // SettingReader.
    static const QHash<QString, std::function<QVariant(const SettingsStore &)>> readers{
        {u"hasCompletedFirstRun"_s,
         [](const SettingsStore &s) { return QVariant(s.hasCompletedFirstRun()); }},
        {u"settingsHubTab"_s, [](const SettingsStore &s) { return raw(std::optional(s.settingsHubTab())); }},
        {u"checksTranslationResourcesOnLaunch"_s,
         [](const SettingsStore &s) { return QVariant(s.checksTranslationResourcesOnLaunch()); }},
        {u"translationProvider"_s,
         [](const SettingsStore &s) { return raw(std::optional(s.translationProvider())); }},
        {u"translationDirectionMode"_s,
         [](const SettingsStore &s) { return raw(std::optional(s.translationDirectionMode())); }},
        {u"copyMode"_s, [](const SettingsStore &s) { return raw(s.copyMode()); }},
        {u"autoPinResultAfterTranslation"_s,
         [](const SettingsStore &s) { return QVariant(s.autoPinResultAfterTranslation()); }},
        {u"overlayDimLevel direct"_s,
         [](const SettingsStore &s) {
             // The dim level comes back as its number through DimLevels::rawValue, read the way a
             // direct reader reads it.
             return QVariant(DimLevels::rawValue(s.overlayDimLevel(SettingReader::direct)));
         }},
        {u"overlayDimLevel bound"_s,
         [](const SettingsStore &s) {
             // The same key read on the bound path. In the rows below, both paths give 3 when the
             // key is absent.
             return QVariant(DimLevels::rawValue(s.overlayDimLevel(SettingReader::bound)));
         }},
        {u"deepseekModel"_s, [](const SettingsStore &s) { return QVariant(s.deepseekModel()); }},
        {u"deepseekSystemPrompt"_s,
         [](const SettingsStore &s) { return QVariant(s.deepseekSystemPrompt()); }},
        {u"protectedTermsRaw"_s, [](const SettingsStore &s) { return QVariant(s.protectedTermsRaw()); }},
        {u"deepseekValidatedModels"_s,
         [](const SettingsStore &s) { return QVariant(s.deepseekValidatedModels()); }},
        {u"hotkeyKeyCode"_s, [](const SettingsStore &s) { return optional(s.hotkeyKeyCode()); }},
        {u"hotkeyModifiers"_s, [](const SettingsStore &s) { return optional(s.hotkeyModifiers()); }},
        {u"hotkeyDisplay"_s, [](const SettingsStore &s) { return QVariant(s.hotkeyDisplay()); }},
        {u"legacyDeepSeekAPIKey"_s,
         [](const SettingsStore &s) { return QVariant(s.legacyDeepSeekAPIKey()); }},
    };
    // An unknown name gives a text QVariant instead of aborting. The comparison then fails and
    // shows the misspelt reader.
    const auto found = readers.constFind(reader);
    return found == readers.constEnd() ? QVariant(u"no reader named "_s + reader) : (*found)(store);
}

// Each typed write, by name, with the value a row gives.
void typedWrite(SettingsStore &store, const QString &writer, const QVariant &value)
{
    // Enumeration writers parse the row's raw text with fromRaw and dereference the result, so a
    // row must hold a valid raw value. An unknown writer name fails the current test through
    // QFAIL.
    if (writer == u"setHasCompletedFirstRun")
        store.setHasCompletedFirstRun(value.toBool());
    else if (writer == u"setSettingsHubTab")
        store.setSettingsHubTab(*fromRaw<SettingsHubTab>(value.toString()));
    else if (writer == u"setChecksTranslationResourcesOnLaunch")
        store.setChecksTranslationResourcesOnLaunch(value.toBool());
    else if (writer == u"setTranslationProvider")
        store.setTranslationProvider(*fromRaw<TranslationProvider>(value.toString()));
    else if (writer == u"setTranslationDirectionMode")
        store.setTranslationDirectionMode(*fromRaw<TranslationDirectionMode>(value.toString()));
    else if (writer == u"setCopyMode")
        store.setCopyMode(*fromRaw<CopyMode>(value.toString()));
    else if (writer == u"setAutoPinResultAfterTranslation")
        store.setAutoPinResultAfterTranslation(value.toBool());
    else if (writer == u"setOverlayDimLevel")
        store.setOverlayDimLevel(*DimLevels::fromRawValue(value.toInt()));
    else if (writer == u"setDeepseekModel")
        store.setDeepseekModel(value.toString());
    else if (writer == u"setDeepseekSystemPrompt")
        store.setDeepseekSystemPrompt(value.toString());
    else if (writer == u"setProtectedTermsRaw")
        store.setProtectedTermsRaw(value.toString());
    else if (writer == u"setDeepseekValidatedModels")
        store.setDeepseekValidatedModels(value.toStringList());
    else if (writer == u"setHotkeyKeyCode")
        store.setHotkeyKeyCode(value.toUInt());
    else if (writer == u"setHotkeyModifiers")
        store.setHotkeyModifiers(value.toUInt());
    else if (writer == u"setHotkeyDisplay")
        store.setHotkeyDisplay(value.toString());
    else
        QFAIL(qPrintable(u"no writer named "_s + writer));
}

} // namespace

// Each test builds its own store on a file from fileWith, or on a path it lays out itself.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private:
    // Holds every file made by fileWith; it is removed with the test object.
    QTemporaryDir m_dir;
    // The static counter gives each call its own name (settings-1.conf, settings-2.conf, …), so
    // data rows never share a file. Empty contents give an empty file.
    QString fileWith(const QByteArray &contents)
    {
        static int n = 0;
        const QString path = m_dir.filePath(u"settings-%1.conf"_s.arg(++n));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }

private Q_SLOTS:
    // An empty file has no keys, so every typed raw reader returns nullopt rather than a default.
    void absentIsToldApartFromStored()
    {
        SettingsStore store(fileWith(""));
        QVERIFY(!store.contains(SettingsKeys::copyMode));
        QVERIFY(!store.string(SettingsKeys::copyMode));
        QVERIFY(!store.integer(SettingsKeys::overlayDimLevel));
        QVERIFY(!store.boolean(SettingsKeys::hasCompletedFirstRun));

        // Storing an empty string makes the key present. string then returns an optional that
        // holds an empty string, not nullopt.
        store.setString(SettingsKeys::copyMode, QString());
        QVERIFY(store.contains(SettingsKeys::copyMode));
        QCOMPARE(store.string(SettingsKeys::copyMode), std::optional<QString>(QString()));
    }

    // A new process reads every value back as text; the store parses it.
    void parsesWhatAnotherProcessWrote_data()
    {
        // Each row is one INI entry under key v. The next two columns give what the integer and
        // boolean parsers must return, with nullopt where the text is not that type.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<qint64>>("integer");
        QTest::addColumn<std::optional<bool>>("boolean");
        QTest::newRow("true") << QByteArray("v=true") << std::optional<qint64>() << std::optional<bool>(true);
        QTest::newRow("false") << QByteArray("v=false") << std::optional<qint64>()
                               << std::optional<bool>(false);
        // "1" and "0" parse as both integer and boolean. "true" and "false" parse only as boolean,
        // and "42" only as integer.
        QTest::newRow("one") << QByteArray("v=1") << std::optional<qint64>(1) << std::optional<bool>(true);
        QTest::newRow("zero") << QByteArray("v=0") << std::optional<qint64>(0) << std::optional<bool>(false);
        QTest::newRow("number") << QByteArray("v=42") << std::optional<qint64>(42) << std::optional<bool>();
        QTest::newRow("negative") << QByteArray("v=-1") << std::optional<qint64>(-1) << std::optional<bool>();
        QTest::newRow("word") << QByteArray("v=abc") << std::optional<qint64>() << std::optional<bool>();
        QTest::newRow("maybe") << QByteArray("v=maybe") << std::optional<qint64>() << std::optional<bool>();
        // Fractions, empty text and "1, 2" parse as neither type. QSettings reads "1, 2" as a
        // string list.
        QTest::newRow("fraction") << QByteArray("v=2.5") << std::optional<qint64>() << std::optional<bool>();
        QTest::newRow("empty") << QByteArray("v=") << std::optional<qint64>() << std::optional<bool>();
        QTest::newRow("list") << QByteArray("v=1, 2") << std::optional<qint64>() << std::optional<bool>();
    }
    void parsesWhatAnotherProcessWrote()
    {
        QFETCH(QByteArray, line);
        QFETCH(std::optional<qint64>, integer);
        QFETCH(std::optional<bool>, boolean);
        // Keys under the [General] group are the top-level keys QSettings reports, so the store
        // sees v directly.
        SettingsStore store(fileWith("[General]\n" + line + "\n"));
        QVERIFY(store.contains(u"v"_s));
        QCOMPARE(store.integer(u"v"_s), integer);
        QCOMPARE(store.boolean(u"v"_s), boolean);
    }

    // Multi-line text, commas, equals signs and non-ASCII text must survive the file's quoting and
    // escaping across two store instances.
    void valuesSurviveARestart()
    {
        const QString path = fileWith("");
        {
            SettingsStore writer(path);
            writer.setInteger(SettingsKeys::overlayDimLevel, 5);
            writer.setBoolean(SettingsKeys::autoPinResultAfterTranslation, true);
            writer.setString(SettingsKeys::protectedTermsRaw, u"Codex\nDeepSeek\nGitHub"_s);
            writer.setString(SettingsKeys::deepseekSystemPrompt, u"第一行, 第二行 = 3"_s);
            // Syncing inside the scope makes sure the file holds the values before the second
            // store opens the same path.
            writer.sync();
        }
        SettingsStore reader(path);
        QCOMPARE(reader.integer(SettingsKeys::overlayDimLevel), std::optional<qint64>(5));
        QCOMPARE(reader.boolean(SettingsKeys::autoPinResultAfterTranslation), std::optional<bool>(true));
        QCOMPARE(reader.string(SettingsKeys::protectedTermsRaw),
                 std::optional<QString>(u"Codex\nDeepSeek\nGitHub"_s));
        QCOMPARE(reader.string(SettingsKeys::deepseekSystemPrompt),
                 std::optional<QString>(u"第一行, 第二行 = 3"_s));
    }

    // changed fires on every write, with the key name as its first argument. A repeated identical
    // value and a remove each count, so four calls give four signals.
    void everyWriteSignalsItsKey()
    {
        SettingsStore store(fileWith(""));
        QSignalSpy spy(&store, &SettingsStore::changed);
        store.setString(SettingsKeys::copyMode, u"source"_s);
        store.setString(SettingsKeys::copyMode, u"source"_s);
        store.setInteger(SettingsKeys::overlayDimLevel, 2);
        store.remove(SettingsKeys::copyMode);
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.at(0).at(0).toString(), SettingsKeys::copyMode);
        QCOMPARE(spy.at(2).at(0).toString(), SettingsKeys::overlayDimLevel);
        QVERIFY(!store.contains(SettingsKeys::copyMode));
    }

    // Every declared key as its readers see it: absent (the reader's own fallback), stored
    // by another process, and stored as something that is not the key's type or range.
    void declaredKeysRead_data()
    {
        // Reader names are the keys of typedRead's table.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("line"); // empty: the key is absent
        QTest::addColumn<QVariant>("expected"); // invalid: nothing

        // Adds one data row from its name, reader, file line and expected value.
        const auto row = [](const char *name, const QString &reader, const QByteArray &line,
                            const QVariant &expected) { QTest::newRow(name) << reader << line << expected; };
        // An invalid QVariant stands for nullopt.
        const QVariant nothing;

        // Each boolean has its own fallback when absent: false for first run, true for the launch
        // check. Stored text that is not a boolean reads as false, not as the fallback.
        row("first run: absent", u"hasCompletedFirstRun"_s, "", false);
        row("first run: true", u"hasCompletedFirstRun"_s, "hasCompletedFirstRun=true", true);
        row("first run: 1", u"hasCompletedFirstRun"_s, "hasCompletedFirstRun=1", true);
        row("first run: no Boolean", u"hasCompletedFirstRun"_s, "hasCompletedFirstRun=maybe", false);
        row("launch check: absent", u"checksTranslationResourcesOnLaunch"_s, "", true);
        row("launch check: false", u"checksTranslationResourcesOnLaunch"_s,
            "checksTranslationResourcesOnLaunch=false", false);
        row("launch check: no Boolean", u"checksTranslationResourcesOnLaunch"_s,
            "checksTranslationResourcesOnLaunch=sometimes", false);
        row("launch check: empty", u"checksTranslationResourcesOnLaunch"_s,
            "checksTranslationResourcesOnLaunch=", false);
        row("auto pin: absent", u"autoPinResultAfterTranslation"_s, "", false);
        row("auto pin: true", u"autoPinResultAfterTranslation"_s, "autoPinResultAfterTranslation=true", true);

        // An enumeration matches only its exact raw text. Other case, surrounding spaces, empty
        // text or a number all fall back to the default tab.
        row("hub tab: absent", u"settingsHubTab"_s, "", u"preferences"_s);
        row("hub tab: gettingStarted", u"settingsHubTab"_s, "settingsHubTab=gettingStarted",
            u"gettingStarted"_s);
        row("hub tab: preferences", u"settingsHubTab"_s, "settingsHubTab=preferences", u"preferences"_s);
        row("hub tab: resources", u"settingsHubTab"_s, "settingsHubTab=resources", u"resources"_s);
        row("hub tab: other case", u"settingsHubTab"_s, "settingsHubTab=Resources", u"preferences"_s);
        row("hub tab: spaces around", u"settingsHubTab"_s, "settingsHubTab=\" resources\"", u"preferences"_s);
        row("hub tab: empty", u"settingsHubTab"_s, "settingsHubTab=", u"preferences"_s);
        row("hub tab: number", u"settingsHubTab"_s, "settingsHubTab=42", u"preferences"_s);
        row("provider: absent", u"translationProvider"_s, "", u"apple"_s);
        row("provider: deepseek", u"translationProvider"_s, "translationProvider=deepseek", u"deepseek"_s);
        row("provider: other case", u"translationProvider"_s, "translationProvider=DeepSeek", u"apple"_s);
        row("direction: absent", u"translationDirectionMode"_s, "", u"auto"_s);
        row("direction: zh_to_en", u"translationDirectionMode"_s, "translationDirectionMode=zh_to_en",
            u"zh_to_en"_s);
        row("direction: unknown", u"translationDirectionMode"_s, "translationDirectionMode=sideways",
            u"auto"_s);
        // For copy mode only, absent reads as off, while unrecognised text reads as nullopt.
        row("copy: absent", u"copyMode"_s, "", u"off"_s);
        row("copy: translated", u"copyMode"_s, "copyMode=translated", u"translated"_s);
        row("copy: unknown copies nothing", u"copyMode"_s, "copyMode=all", nothing);
        row("copy: other case copies nothing", u"copyMode"_s, "copyMode=Source", nothing);

        // For both readers, absent, out of range (0 and 9 here) and non-numeric values all read as
        // 3.
        row("dim, selection: absent", u"overlayDimLevel direct"_s, "", 3);
        row("dim, result: absent", u"overlayDimLevel bound"_s, "", 3);
        row("dim, selection: 5", u"overlayDimLevel direct"_s, "overlayDimLevel=5", 5);
        row("dim, result: 1", u"overlayDimLevel bound"_s, "overlayDimLevel=1", 1);
        row("dim, selection: 0", u"overlayDimLevel direct"_s, "overlayDimLevel=0", 3);
        row("dim, result: 9", u"overlayDimLevel bound"_s, "overlayDimLevel=9", 3);
        row("dim, selection: no number", u"overlayDimLevel direct"_s, "overlayDimLevel=abc", 3);
        row("dim, result: no number", u"overlayDimLevel bound"_s, "overlayDimLevel=abc", 3);

        // Absent reads as 0. A stored value must fit an unsigned 32-bit number: 4294967295
        // (2^32−1) is kept, while 4294967296, negatives and fractions give nullopt.
        row("key code: absent", u"hotkeyKeyCode"_s, "", 0u);
        row("key code: 19", u"hotkeyKeyCode"_s, "hotkeyKeyCode=19", 19u);
        row("key code: largest", u"hotkeyKeyCode"_s, "hotkeyKeyCode=4294967295", 4294967295u);
        row("key code: above 32 bits", u"hotkeyKeyCode"_s, "hotkeyKeyCode=4294967296", nothing);
        row("key code: negative", u"hotkeyKeyCode"_s, "hotkeyKeyCode=-1", nothing);
        row("key code: fractional", u"hotkeyKeyCode"_s, "hotkeyKeyCode=19.5", nothing);
        row("mask: absent", u"hotkeyModifiers"_s, "", 0u);
        row("mask: 256", u"hotkeyModifiers"_s, "hotkeyModifiers=256", 256u);
        row("mask: text", u"hotkeyModifiers"_s, "hotkeyModifiers=abc", nothing);

        // Strings are kept verbatim, spaces included, and "\n" escapes in the file become
        // newlines.
        row("model: absent", u"deepseekModel"_s, "", u"deepseek-v4-flash"_s);
        row("model: kept as stored", u"deepseekModel"_s, "deepseekModel=\" deepseek-v4-pro \"",
            u" deepseek-v4-pro "_s);
        row("prompt: absent", u"deepseekSystemPrompt"_s, "", QString());
        row("terms: absent", u"protectedTermsRaw"_s, "", u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s);
        row("terms: stored", u"protectedTermsRaw"_s, "protectedTermsRaw=Qt\\nKDE", u"Qt\nKDE"_s);
        row("display: absent", u"hotkeyDisplay"_s, "", u"Option+Control+2"_s);
        row("display: empty", u"hotkeyDisplay"_s, "hotkeyDisplay=", QString());
        row("validated models: absent", u"deepseekValidatedModels"_s, "", QStringList());
        // Empty lines are dropped from the validated models: "a\n\nb" reads as {a, b}.
        row("validated models: blank lines", u"deepseekValidatedModels"_s, "deepseekValidatedModels=a\\n\\nb",
            QStringList{u"a"_s, u"b"_s});
        row("legacy key: absent", u"legacyDeepSeekAPIKey"_s, "", QString());
        // The legacy reader reads the file key deepseekAPIKey, a different name from the reader's.
        row("legacy key: stored", u"legacyDeepSeekAPIKey"_s, "deepseekAPIKey=sk-1", u"sk-1"_s);
    }
    void declaredKeysRead()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, line);
        QFETCH(QVariant, expected);
        // The key list is snapshotted before reading, so the check after the read can prove the
        // file gained no keys.
        SettingsStore store(fileWith("[General]\n" + line + "\n"));
        const QStringList before = QSettings(store.fileName(), QSettings::IniFormat).allKeys();
        QSignalSpy writes(&store, &SettingsStore::changed);
        // Runs the named reader and compares its result with the row's expected value.
        QCOMPARE(typedRead(store, reader), expected);
        // Reading never stores a fallback.
        QCOMPARE(writes.count(), 0);
        // A fresh QSettings sees the file exactly as before, so no fallback was written, and no
        // changed signal fired either.
        QCOMPARE(QSettings(store.fileName(), QSettings::IniFormat).allKeys(), before);
    }

    // What a bound control sees differs from a direct reader only while the key is absent.
    void boundAndDirectFallbacks_data()
    {
        // The bound and direct columns are what each reader gets while the key is absent.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<QVariant>("direct");
        QTest::newRow("terms") << SettingsKeys::protectedTermsRaw.name
                               << QVariant(u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s)
                               << QVariant(u"Codex\nDeepSeek\nGitHub\nPDF\nOCR"_s);
        QTest::newRow("prompt")
            << SettingsKeys::deepseekSystemPrompt.name
            << QVariant(u"你是一个专业翻译助手。只返回最终译文，不要解释，不要加引号，不要补充说明。"_s)
            << QVariant(QString());
        QTest::newRow("dim level") << SettingsKeys::overlayDimLevel.name << QVariant(3) << QVariant(0);
        QTest::newRow("launch check")
            << SettingsKeys::checksTranslationResourcesOnLaunch.name << QVariant(true) << QVariant(true);
    }
    void boundAndDirectFallbacks()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, bound);
        QFETCH(QVariant, direct);
        // Finds the declared SettingKey by name. If a row names a key outside this list, declared
        // stays null and the QVERIFY after the loop fails.
        const SettingKey *declared = nullptr;
        for (const SettingKey *candidate :
             {&SettingsKeys::protectedTermsRaw, &SettingsKeys::deepseekSystemPrompt,
              &SettingsKeys::overlayDimLevel, &SettingsKeys::checksTranslationResourcesOnLaunch}) {
            if (candidate->name == key)
                declared = candidate;
        }
        QVERIFY(declared);
        SettingsStore store(fileWith(""));
        // value returns an optional QVariant; on an empty file, each path returns its own
        // fallback.
        QCOMPARE(store.value(*declared, SettingReader::bound), std::optional<QVariant>(bound));
        QCOMPARE(store.value(*declared, SettingReader::direct), std::optional<QVariant>(direct));

        // Stored, both see the same value.
        store.setValue(*declared, bound);
        // Once the key is stored, the fallbacks no longer matter and the two paths agree.
        QCOMPARE(store.value(*declared, SettingReader::direct), store.value(*declared, SettingReader::bound));
    }

    // Typed writes keep the file as it always was: raw values, "true"/"false", numbers.
    void typedWritesKeepTheFileFormat_data()
    {
        // line is the single entry the file must hold after the write, and reader reads it back.
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reader");
        QTest::newRow("first run") << u"setHasCompletedFirstRun"_s << QVariant(true)
                                   << QByteArray("hasCompletedFirstRun=true") << u"hasCompletedFirstRun"_s;
        QTest::newRow("launch check") << u"setChecksTranslationResourcesOnLaunch"_s << QVariant(false)
                                      << QByteArray("checksTranslationResourcesOnLaunch=false")
                                      << u"checksTranslationResourcesOnLaunch"_s;
        QTest::newRow("auto pin") << u"setAutoPinResultAfterTranslation"_s << QVariant(true)
                                  << QByteArray("autoPinResultAfterTranslation=true")
                                  << u"autoPinResultAfterTranslation"_s;
        QTest::newRow("hub tab") << u"setSettingsHubTab"_s << QVariant(u"resources"_s)
                                 << QByteArray("settingsHubTab=resources") << u"settingsHubTab"_s;
        QTest::newRow("provider") << u"setTranslationProvider"_s << QVariant(u"deepseek"_s)
                                  << QByteArray("translationProvider=deepseek") << u"translationProvider"_s;
        QTest::newRow("direction") << u"setTranslationDirectionMode"_s << QVariant(u"en_to_zh"_s)
                                   << QByteArray("translationDirectionMode=en_to_zh")
                                   << u"translationDirectionMode"_s;
        QTest::newRow("copy") << u"setCopyMode"_s << QVariant(u"currentDisplay"_s)
                              << QByteArray("copyMode=currentDisplay") << u"copyMode"_s;
        QTest::newRow("dim level") << u"setOverlayDimLevel"_s << QVariant(4)
                                   << QByteArray("overlayDimLevel=4") << u"overlayDimLevel direct"_s;
        QTest::newRow("model") << u"setDeepseekModel"_s << QVariant(u"deepseek-v4-pro"_s)
                               << QByteArray("deepseekModel=deepseek-v4-pro") << u"deepseekModel"_s;
        QTest::newRow("prompt") << u"setDeepseekSystemPrompt"_s << QVariant(u"Be brief."_s)
                                << QByteArray("deepseekSystemPrompt=Be brief.") << u"deepseekSystemPrompt"_s;
        QTest::newRow("terms") << u"setProtectedTermsRaw"_s << QVariant(u"Qt\nKDE"_s)
                               << QByteArray("protectedTermsRaw=Qt\\nKDE") << u"protectedTermsRaw"_s;
        QTest::newRow("validated models")
            << u"setDeepseekValidatedModels"_s << QVariant(QStringList{u"a"_s, u"b"_s})
            << QByteArray("deepseekValidatedModels=a\\nb") << u"deepseekValidatedModels"_s;
        // The largest unsigned 32-bit key code is written as plain digits.
        QTest::newRow("key code") << u"setHotkeyKeyCode"_s << QVariant(4294967295u)
                                  << QByteArray("hotkeyKeyCode=4294967295") << u"hotkeyKeyCode"_s;
        QTest::newRow("mask") << u"setHotkeyModifiers"_s << QVariant(768u)
                              << QByteArray("hotkeyModifiers=768") << u"hotkeyModifiers"_s;
        QTest::newRow("display") << u"setHotkeyDisplay"_s << QVariant(u"Command+Shift+K"_s)
                                 << QByteArray("hotkeyDisplay=Command+Shift+K") << u"hotkeyDisplay"_s;
    }
    // Writes through the named writer, then checks the exact file bytes and reads the value back.
    void typedWritesKeepTheFileFormat()
    {
        QFETCH(QString, writer);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, line);
        QFETCH(QString, reader);
        const QString path = fileWith("");
        {
            SettingsStore store(path);
            QSignalSpy writes(&store, &SettingsStore::changed);
            typedWrite(store, writer, value);
            // One typed write must emit exactly one changed signal.
            QCOMPARE(writes.count(), 1);
            store.sync();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The whole file must be just the group header and the one line. For example, the list {a,
        // b} must appear as "a\nb", escaped.
        QCOMPARE(file.readAll(), "[General]\n" + line + "\n");
        // A new process reads back what was written.
        SettingsStore again(path);
        // A store opened on the same path must read back the value written. This also ties each
        // writer to its reader's format.
        QCOMPARE(typedRead(again, reader), value);
    }

    // A file that cannot be written: the first failed write is told once, with its reason,
    // and every value written reads back for as long as the store lives.
    void unwritableFileIsToldOnce_data()
    {
        // place names the broken layout to build, and reason is the text writeFailed must carry.
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << u"read-only file"_s << u"没有写入权限"_s;
        QTest::newRow("read-only folder") << u"read-only folder"_s << u"没有写入权限"_s;
        QTest::newRow("folder is a file") << u"folder is a file"_s << u"路径中有一项不是文件夹"_s;
        QTest::newRow("file is a folder") << u"file is a folder"_s << u"这个位置是一个文件夹"_s;
    }
    void unwritableFileIsToldOnce()
    {
        QFETCH(QString, place);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The readOnly mask keeps read and search rights on the folder but takes away write.
        const QString folder = dir.filePath(u"Quorvane"_s);
        QString path = folder + u"/Quorvane.conf"_s;
        const auto readOnly =
            QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ExeOwner | QFileDevice::ExeUser;
        QVERIFY(QDir().mkpath(folder));
        // The file is first created with one value under normal rights, then made read-only.
        if (place == u"read-only file") {
            QSettings(path, QSettings::IniFormat).setValue(SettingsKeys::copyMode.name, u"off"_s);
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
        } else if (place == u"read-only folder") {
            QVERIFY(QFile::setPermissions(folder, readOnly));
        } else if (place == u"folder is a file") {
            // The folder is replaced by a regular file, so the config path runs through a file.
            QVERIFY(QDir(folder).removeRecursively());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            // mkpath makes a directory at the path where the config file belongs.
            QVERIFY(QDir().mkpath(path));
        }
        // Created after the layout is built, so the setup itself ran with full rights. It lives
        // until the function ends.
        PermissionBitsHold permissionBits;

        SettingsStore store(path);
        QSignalSpy failures(&store, &SettingsStore::writeFailed);
        store.setCopyMode(CopyMode::translated);
        store.setDeepseekModel(u"deepseek-chat"_s);
        // The write is reported after returning to the event loop, so the count is polled. Two
        // failed writes still give one signal.
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.first().first().toString(), reason);
        // After the failure, the values still read back from memory.
        QCOMPARE(store.copyMode(), std::optional(CopyMode::translated));
        QCOMPARE(store.deepseekModel(), u"deepseek-chat"_s);

        // Later changes hold in memory too, and are not told again.
        store.setOverlayDimLevel(OverlayDimLevel::deep);
        store.remove(SettingsKeys::deepseekModel);
        // Lets any pending write attempt run before the count is checked, so a second report would
        // already show here.
        QCoreApplication::processEvents();
        QCOMPARE(failures.count(), 1);
        QCOMPARE(store.overlayDimLevel(), OverlayDimLevel::deep);
        QVERIFY(!store.contains(SettingsKeys::deepseekModel));
        QCOMPARE(store.copyMode(), std::optional(CopyMode::translated));
    }

    // A file that can be written is written soon after a change, and nothing is told.
    void writableFileIsWrittenQuietly()
    {
        // The folder does not exist beforehand, so the store must create it before the file can
        // appear.
        QTemporaryDir dir;
        const QString path = dir.filePath(u"Quorvane/Quorvane.conf"_s);
        PermissionBitsHold permissionBits;
        SettingsStore store(path);
        QSignalSpy failures(&store, &SettingsStore::writeFailed);
        store.setCopyMode(CopyMode::translated);
        // The write happens some time after the change, hence the polling check.
        QTRY_VERIFY(QFile::exists(path));
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(SettingsKeys::copyMode.name), u"translated"_s);
        QCOMPARE(failures.count(), 0);
    }

    void applicationStoreLivesInTheUserConfiguration()
    {
        // The expected location is XDG_CONFIG_HOME followed by a fixed relative path, so this test
        // relies on the variable being set in its environment.
        const QString expected = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/Quorvane/Quorvane.conf"_s;
        QCOMPARE(SettingsStore::defaultFileName(), expected);
        const SettingsStore store(SettingsStore::defaultFileName());
        QCOMPARE(store.fileName(), expected);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
