/*
 * Tests how the generator's geometry settings are read from and written to INI-style settings
 * files through the session's control model. A fixture builds a session whose controls include the
 * generator panel and points its geometry folder at a temporary directory. It also plugs in a
 * scripted dialog host that records the folder and filters it was asked with and returns a preset
 * path or a cancel. Tests set the controls from a Generator snapshot, then run a read, write, open
 * or save call. They then compare the controls or the written text with an expected snapshot.
 */
#include "geometry/GeometryFile.h"

#include "core/CoreSession.h"
#include "geometry/MotifGenerator.h"
#include "session/ControlRegistry.h"
#include "session/Session.h"
#include "session/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

namespace tg::test {
namespace {

// Every subsystem's controls and the generator's panel (added here until the core registers it).
session::ControlRegistry generatorRegistry()
{
    // Starts from every control the core registers. The generator panel is added only when no
    // "MathBox" control is found, so it is never registered twice.
    session::ControlRegistry registry = core::allControls();
    if (!session::ControlModel(registry).find(QStringLiteral("MathBox")))
        geometry::registerGeneratorControls(registry);
    return registry;
}

// Stands in for the file dialogs. Both calls record the folder and filters they were given and
// return the preset answer; an empty answer means the user cancelled.
class DialogHost : public session::Host
{
public:
    std::optional<QString> openPictureFile(const QString &, const QString &folder,
                                           const QStringList &filters) override
    {
        dialogFolder = folder;
        dialogFilters = filters;
        return answer;
    }
    std::optional<session::SaveChoice> savePictureFile(const QString &, const QString &folder,
                                                       const QStringList &filters) override
    {
        dialogFolder = folder;
        dialogFilters = filters;
        if (!answer)
            return std::nullopt;
        // The second SaveChoice field is always 0 here; the tests vary only the path.
        return session::SaveChoice{*answer, 0};
    }

    std::optional<QString> answer;
    QString dialogFolder;
    QStringList dialogFilters;
};

/// Everything a geometry file holds, as the controls show it.
struct Generator
{
    std::array<std::array<int, 3>, 6> slotValues; ///< shape, length, intensity
    // One switch per slot, taken from the CBPat check boxes; left false in kDefaults by its empty
    // initializer.
    std::array<bool, 6> active;
    int fill;
    int density;

    bool operator==(const Generator &) const = default;
};

// The state a read gives for missing keys: every slot at 0,10,10, all switches off, fill 0 and
// density 8.
const Generator kDefaults{
    {{{0, 10, 10}, {0, 10, 10}, {0, 10, 10}, {0, 10, 10}, {0, 10, 10}, {0, 10, 10}}}, {}, 0, 8};

// Differs from kDefaults in every field, so any field a read touched or reset shows up in the
// comparison.
const Generator kOther{{{{3, 20, 21}, {4, 22, 23}, {1, 0, 25}, {2, 24, 1}, {3, 2, 3}, {1, 5, 6}}},
                       {true, true, false, true, true, true},
                       3,
                       25};

// Lets gtest print a readable Generator when an EXPECT_EQ fails.
std::ostream &operator<<(std::ostream &os, const Generator &g)
{
    for (int k = 0; k < 6; ++k)
        os << "slot " << k + 1 << " " << g.slotValues[k][0] << "," << g.slotValues[k][1] << ","
           << g.slotValues[k][2] << (g.active[k] ? " on; " : " off; ");
    return os << "fill " << g.fill << ", density " << g.density;
}

// Slot index k maps to controls with the 1-based suffix, e.g. PatBox3, LenBar3, IntBar3 and CBPat3
// for k = 2.
Generator generatorOf(const session::ControlModel &ui)
{
    Generator g{};
    for (int k = 0; k < 6; ++k) {
        const QString n = QString::number(k + 1);
        g.slotValues[k] = {ui.intValue(QStringLiteral("PatBox") + n),
                           ui.intValue(QStringLiteral("LenBar") + n),
                           ui.intValue(QStringLiteral("IntBar") + n)};
        g.active[k] = ui.checked(QStringLiteral("CBPat") + n);
    }
    g.fill = ui.intValue(QStringLiteral("GeomBox"));
    g.density = ui.intValue(QStringLiteral("DensBar"));
    return g;
}

class GeometryFileTest : public ::testing::Test
{
protected:
    // Members are built in declaration order, so dir and host exist before session is pointed at
    // them.
    GeometryFileTest() : session(generatorRegistry())
    {
        session.host = &host;
        session.folders.geometries = dir.path();
    }

    Generator controls() const { return generatorOf(session.controls); }
    // setValueSilently runs no control handlers, so setting up a state triggers nothing.
    void setControls(const Generator &g)
    {
        session::ControlModel &ui = session.controls;
        for (int k = 0; k < 6; ++k) {
            const QString n = QString::number(k + 1);
            ui.setValueSilently(QStringLiteral("PatBox") + n, g.slotValues[k][0]);
            ui.setValueSilently(QStringLiteral("LenBar") + n, g.slotValues[k][1]);
            ui.setValueSilently(QStringLiteral("IntBar") + n, g.slotValues[k][2]);
            ui.setValueSilently(QStringLiteral("CBPat") + n, g.active[k]);
        }
        ui.setValueSilently(QStringLiteral("GeomBox"), g.fill);
        ui.setValueSilently(QStringLiteral("DensBar"), g.density);
    }
    // Parses the text in memory and reads only the geometry section, with no dialog or file
    // involved.
    Status read(const QByteArray &text)
    {
        session::SettingsFile file;
        file.loadData(text);
        return geometry::readGeometrySection(session, file);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    // An unreadable file yields an empty array rather than a failure.
    QByteArray contents(const QString &file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    DialogHost host;
    session::Session session;
};

TEST_F(GeometryFileTest, MissingKeysReadAsDefaults)
{
    // A Value key holds three two-digit fields, so 021512 gives slot 3 shape 2, length 15 and
    // intensity 12.
    Generator slot3 = kDefaults;
    slot3.slotValues[2] = {2, 15, 12};
    const struct
    {
        const char *what;
        QByteArray text;
        Generator expected;
    } cases[] = {
        {"one slot value", "[Geometry]\nValue3=021512\n", slot3},
        {"no section", "[Settings]\nValue3=021512\nActive1=1\n", kDefaults},
        {"not an INI file", QByteArray("\x01\x02 binary\xff\n=\n[", 14), kDefaults},
    };
    // Every case starts from kOther, so each key the read leaves out shows as a reset to its
    // default.
    for (const auto &c : cases) {
        setControls(kOther);
        EXPECT_TRUE(read(c.text).isOk()) << c.what;
        EXPECT_EQ(controls(), c.expected) << c.what;
    }
}

TEST_F(GeometryFileTest, AFieldThatIsNotADecimalNumberStopsTheReadingThere)
{
    // Builds the expected state: kOther with only the listed 1-based slots replaced.
    auto after = [](std::initializer_list<std::pair<int, std::array<int, 3>>> changed) {
        Generator g = kOther;
        for (const auto &[k, values] : changed)
            g.slotValues[size_t(k - 1)] = values;
        return g;
    };
    // Fields are read left to right and the first bad one stops the read. With 010a10, shape 1 is
    // applied, then "0a" stops the read, so length and intensity keep kOther's 20 and 21. Later
    // keys such as Density and Active3 are never reached.
    const struct
    {
        QByteArray text;
        Generator expected;
    } cases[] = {
        {"[Geometry]\nValue1=0a1010\nDensity=12\nActive3=1\n", kOther},
        {"[Geometry]\nValue1=010a10\n", after({{1, {1, 20, 21}}})},
        {"[Geometry]\nValue1=0110\n", after({{1, {1, 10, 21}}})}, // too short for the third field
        {"[Geometry]\nValue1=\n", kOther},
        {"[Geometry]\nValue1=$A1010\n", kOther},
        {"[Geometry]\nValue1=02 510\n", after({{1, {2, 20, 21}}})},
        {"[Geometry]\nValue1=021515\nValue2=xx\n", after({{1, {2, 15, 15}}})},
    };
    for (const auto &c : cases) {
        setControls(kOther);
        const Status status = read(c.text);
        // The same message is expected in every case, even when some fields were applied before
        // the stop.
        EXPECT_EQ(status.message(), QStringLiteral("ERROR in reading the geometry file")) << c.text.data();
        EXPECT_EQ(controls(), c.expected) << c.text.data();
    }
}

TEST_F(GeometryFileTest, ValuesBeyondAControlsRangeTakeItsLimit)
{
    // Out-of-range fields are clamped. Shape 09 becomes 4, lengths and intensities 26 and 99
    // become 25, and -1 and -5 become 0. Fill 9 becomes 3 and density 99 becomes 30.
    ASSERT_TRUE(read("[Geometry]\nValue1=092699\nValue2=-1-5+3\nFill=9\nDensity=99\n").isOk());
    Generator expected = kDefaults;
    expected.slotValues[0] = {4, 25, 25};
    expected.slotValues[1] = {0, 0, 3};
    expected.fill = 3;
    expected.density = 30;
    EXPECT_EQ(controls(), expected);
    // A read with only Density checks the lower limit: 1 is raised to 4.
    ASSERT_TRUE(read("[Geometry]\nDensity=1\n").isOk());
    EXPECT_EQ(controls().density, 4);
}

TEST_F(GeometryFileTest, ReadingFiresTheControlsHandlers)
{
    QStringList fired;
    for (const char *name : {"PatBox1", "CBPat2", "GeomBox"})
        session.controls.at(QString::fromLatin1(name)).onClick = [&](session::Control &c) {
            fired << c.name;
        };
    for (const char *name : {"LenBar1", "DensBar"})
        session.controls.at(QString::fromLatin1(name)).onChange = [&](session::Control &c) {
            fired << c.name;
        };
    ASSERT_TRUE(read("[Geometry]\nValue1=011510\nActive2=1\nDensity=9\n").isOk());
    // In reading order: the slot values, the arrangement and density, then the switches.
    EXPECT_EQ(fired, (QStringList{"PatBox1", "LenBar1", "GeomBox", "DensBar", "CBPat2"}));
}

TEST_F(GeometryFileTest, ASavedFileReadsBackExactlyAndKeepsWhatElseItHolds)
{
    // The file already holds another section and an unknown key, so the save must merge into it
    // rather than replace it.
    const QString file = path("mine.geo");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Notes]\nauthor=me\n[Geometry]\nValue1=999999\nExtra=7\n");
    }
    setControls(kOther);
    host.answer = file;
    ASSERT_TRUE(geometry::SaveTheGeometry(session).isOk());
    EXPECT_EQ(host.dialogFolder, dir.path());
    // Saving offers only the geometry filter, and starts in the session's geometries folder.
    EXPECT_EQ(host.dialogFilters, QStringList{QStringLiteral("Geometry files (*.geo)")});

    session::SettingsFile saved;
    saved.loadData(contents(file));
    EXPECT_EQ(saved.readText(QStringLiteral("Notes"), QStringLiteral("author")), QStringLiteral("me"));
    EXPECT_EQ(saved.readInt(QStringLiteral("Geometry"), QStringLiteral("Extra"), 0), 7);
    // kOther's slot 1 {3,20,21} is written as 032021 and slot 4 {2,24,1} as 022401, two
    // zero-padded digits per field. The old Value1 is replaced while Extra is kept.
    EXPECT_EQ(saved.readText(QStringLiteral("Geometry"), QStringLiteral("Value1")), QStringLiteral("032021"));
    EXPECT_EQ(saved.readText(QStringLiteral("Geometry"), QStringLiteral("Value4")), QStringLiteral("022401"));
    // New keys follow in the written order.
    const QByteArray text = contents(file);
    // Each key must be found after the previous one. A missing key gives -1 and fails the
    // comparison.
    qsizetype at = text.indexOf("Value1=");
    for (const char *key :
         {"Value2=", "Value6=", "Active1=1", "Active3=0", "Active6=1", "Fill=3", "Density=25"}) {
        const qsizetype next = text.indexOf(key);
        EXPECT_GT(next, at) << key;
        at = next;
    }

    setControls(kDefaults);
    // Open returns the chosen file's base name without suffix, and adds an All files filter that
    // save does not offer.
    const Result<QString> opened = geometry::OpenGeometryFile(session);
    ASSERT_TRUE(opened.isOk()) << opened.message().toStdString();
    EXPECT_EQ(opened.value(), QStringLiteral("mine"));
    EXPECT_EQ(host.dialogFilters,
              (QStringList{QStringLiteral("Geometry files (*.geo)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(controls(), kOther);
}

TEST_F(GeometryFileTest, TheSettingsSectionHasNoSwitchesSoARestartStartsWithEverySlotOff)
{
    setControls(kOther);
    session::SettingsFile settings;
    settings.loadData("[Settings]\nSkin=2\n");
    // With false, no Active keys are written, while the unrelated Settings key survives.
    geometry::writeGeometrySection(session, settings, false);
    for (int k = 1; k <= 6; ++k)
        EXPECT_FALSE(settings.hasKey(QStringLiteral("Geometry"), QStringLiteral("Active%1").arg(k))) << k;
    EXPECT_EQ(settings.readInt(QStringLiteral("Settings"), QStringLiteral("Skin"), 0), 2);

    session::Session restarted(generatorRegistry());
    // Slot 1 is switched on first, so the all-off result shows that the read itself turns the
    // switches off when Active keys are absent.
    restarted.controls.setValueSilently(QStringLiteral("CBPat1"), 1);
    ASSERT_TRUE(geometry::readGeometrySection(restarted, settings).isOk());
    Generator expected = kOther;
    expected.active = {};
    EXPECT_EQ(generatorOf(restarted.controls), expected);
}

TEST_F(GeometryFileTest, TheSavedFileAlwaysEndsInGeo)
{
    // A folder whose name holds a dot checks that the suffix is taken from the file name alone.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("d.x")));
    const struct
    {
        const char *chosen;
        const char *written;
    } cases[] = {
        {"plain", "plain.geo"},           {"other.txt", "other.geo"},       {"upper.GEO", "upper.geo"},
        {"two.dots.ini", "two.dots.geo"}, {"d.x/inside", "d.x/inside.geo"}, {".hidden", ".hidden.geo"},
    };
    // The last suffix of the chosen name is replaced by lowercase .geo, or .geo is appended, e.g.
    // two.dots.ini becomes two.dots.geo. The chosen name itself must not appear.
    for (const auto &c : cases) {
        host.answer = path(c.chosen);
        ASSERT_TRUE(geometry::SaveTheGeometry(session).isOk()) << c.chosen;
        EXPECT_TRUE(QFile::exists(path(c.written))) << c.chosen;
        EXPECT_FALSE(QFile::exists(path(c.chosen))) << c.chosen;
    }
}

TEST_F(GeometryFileTest, CancelsAndFailures)
{
    setControls(kOther);
    // A cancelled save still reports success and writes nothing. QDir::Hidden makes the listing
    // catch dot files too.
    host.answer.reset();
    EXPECT_TRUE(geometry::SaveTheGeometry(session).isOk());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // A cancelled open succeeds with an empty name.
    const Result<QString> cancelled = geometry::OpenGeometryFile(session);
    ASSERT_TRUE(cancelled.isOk());
    EXPECT_TRUE(cancelled.value().isEmpty());

    // Files that cannot be read or written are named; nothing changes.
    host.answer = path("missing.geo");
    Result<QString> opened = geometry::OpenGeometryFile(session);
    EXPECT_FALSE(opened.isOk());
    EXPECT_TRUE(opened.message().contains(QStringLiteral("missing.geo"))) << opened.message().toStdString();
    // The folder does not exist, so the write fails with a message naming the file, and the
    // controls keep kOther.
    host.answer = path("no folder/x.geo");
    const Status saved = geometry::SaveTheGeometry(session);
    EXPECT_FALSE(saved.isOk());
    EXPECT_TRUE(saved.message().contains(QStringLiteral("x.geo"))) << saved.message().toStdString();
    EXPECT_EQ(controls(), kOther);

    // A reading error comes back as that error.
    {
        QFile f(path("bad.geo"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // CRLF line ends. The first field fails, so nothing is applied, and the open returns the
        // reading error unchanged.
        f.write("[Geometry]\r\nValue1=0a1010\r\n");
    }
    host.answer = path("bad.geo");
    opened = geometry::OpenGeometryFile(session);
    EXPECT_EQ(opened.message(), geometry::geometryReadingError());
    EXPECT_EQ(controls(), kOther);
}

// Regression: an empty file, random bytes, a file without the section or a system file were read as a
// geometry file of defaults, so "Open geometry" (and --geometry-file) reset the generator without a word.
TEST_F(GeometryFileTest, FilesThatAreNoGeometryFilesAreRefusedAndTheGeometryStays)
{
    // The fixed seed makes the noise bytes the same on every run.
    QByteArray noise(4096, Qt::Uninitialized);
    std::mt19937 random(11);
    for (char &byte : noise)
        byte = char(random());
    // Creates a named pipe in the temporary directory, an entry that is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.geo")).constData(), 0600), 0);
    const struct
    {
        QString file;
        QByteArray text; ///< written unless the file is given
        const char *said;
    } cases[] = {
        {path("empty.geo"), "", "the file is empty"},
        {path("blank.geo"), "\xEF\xBB\xBF \r\n\n", "the file is empty"},
        {path("noise.geo"), noise, "no [Geometry] section"},
        {path("other.geo"), "[Settings]\nValue1=021512\nDensity=20\n", "no [Geometry] section"},
        {QStringLiteral("/proc/self/status"), {}, "no [Geometry] section"},
        {path("pipe.geo"), {}, "not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Cases with a null text use an existing path. An empty "" is not null, so empty.geo is
        // still created.
        if (!c.text.isNull()) {
            QFile f(c.file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.text);
        }
        setControls(kOther);
        host.answer = c.file;
        const Result<QString> opened = geometry::OpenGeometryFile(session);
        ASSERT_FALSE(opened.isOk());
        EXPECT_TRUE(opened.message().contains(c.file)) << opened.message().toStdString();
        EXPECT_TRUE(opened.message().contains(QLatin1String(c.said))) << opened.message().toStdString();
        // Only the pipe's message is allowed not to start with the reading error text.
        if (QLatin1String(c.said) != QLatin1String("not a regular file")) {
            EXPECT_TRUE(opened.message().startsWith(geometry::geometryReadingError()))
                << opened.message().toStdString();
        }
        EXPECT_EQ(controls(), kOther);
    }
    // A section without keys is a geometry file of defaults.
    {
        QFile f(path("bare.geo"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The header is lowercase and follows extra leading bytes, yet the file is accepted and
        // read as defaults.
        f.write("\xEF\xBB\xBF[geometry]\r\n");
    }
    setControls(kOther);
    // Calls the file reader directly, with no dialog.
    EXPECT_TRUE(geometry::readGeometryFile(session, path("bare.geo")).isOk());
    EXPECT_EQ(controls(), kDefaults);
}

} // namespace
} // namespace tg::test
