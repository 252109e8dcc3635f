// The File menu's exports of the mosaic shown as shapes: the vector file and the tile chart.
#include "MainWindowFixture.h"
#include "main/WindowHost.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace tg::test {
namespace {

class ShapeExportWindowTest : public MainWindowTest
{
protected:
    static QAction *action(MainWindow &w, const char *name) { return w.findChild<QAction *>(QString::fromLatin1(name)); }
    static QByteArray head(const QString &path, int bytes)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
    }
};

TEST_F(ShapeExportWindowTest, TheMosaicShownIsWrittenAsShapesAndAsATileChart)
{
    auto w = start();
    QAction *vectorAction = action(*w, "ExportVector1");
    QAction *chartAction = action(*w, "ExportTileChart1");
    ASSERT_TRUE(vectorAction && chartAction);
    // The start-up run made a mosaic of cells.
    EXPECT_TRUE(vectorAction->isEnabled());
    EXPECT_TRUE(chartAction->isEnabled());

    QString target;
    int filter = 0;
    QStringList offered;
    w->host().saveAnswer = [&](const QString &, const QStringList &filters) {
        offered = filters;
        return std::optional<session::SaveChoice>(session::SaveChoice{target, filter});
    };
    // A name without a type takes the chosen filter's.
    const struct
    {
        const char *chosen;
        int filter;
        const char *written;
        QByteArray begins;
    } cases[] = {{"shapes", 0, "shapes.svg", "<?xml"}, {"shapes", 1, "shapes.pdf", "%PDF"}, {"poster.pdf", 0, "poster.pdf", "%PDF"}};
    for (const auto &c : cases) {
        target = dir.filePath(QString::fromLatin1(c.chosen));
        filter = c.filter;
        vectorAction->trigger();
        EXPECT_EQ(offered.size(), 2);
        const QString path = dir.filePath(QString::fromLatin1(c.written));
        EXPECT_TRUE(head(path, 64).startsWith(c.begins)) << c.written;
        EXPECT_TRUE(child<QLabel>(*w, "StatusPanel")->text().contains(QDir::toNativeSeparators(path)));
    }

    // The chart's dialog answered: its settings are used, and a cancelled dialog asks for no file.
    int asked = 0;
    std::optional<ui::TileChartSettings> answer;
    w->host().tileChartAnswer = [&] {
        ++asked;
        return answer;
    };
    target = dir.filePath(QStringLiteral("never.pdf"));
    chartAction->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(target));

    answer = ui::TileChartSettings{6, QString(), 8, QStringLiteral("A5")};
    target = dir.filePath(QStringLiteral("chart"));
    chartAction->trigger();
    EXPECT_TRUE(head(dir.filePath(QStringLiteral("chart.pdf")), 8).startsWith("%PDF"));
    const QString status = child<QLabel>(*w, "StatusPanel")->text();
    EXPECT_TRUE(status.contains(QStringLiteral(" 6 colours"))) << status.toStdString();

    // A tile list that cannot be read is said, and nothing is written.
    const size_t messages = w->host().messages().size();
    answer = ui::TileChartSettings{16, dir.filePath(QStringLiteral("missing.txt")), 10, QStringLiteral("A4")};
    target = dir.filePath(QStringLiteral("other.pdf"));
    chartAction->trigger();
    ASSERT_TRUE(waitUntil([&] { return w->host().messages().size() > messages; }, 5000));
    ASSERT_EQ(w->host().messages().size(), messages + 1) << w->host().messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w->host().messages().back().contains(QStringLiteral("missing.txt")));
    EXPECT_FALSE(QFile::exists(target));

    // A brick mosaic is no mosaic of cells.
    chooseMode(*w, 17);
    runAndWait(*w);
    EXPECT_FALSE(vectorAction->isEnabled());
    EXPECT_FALSE(chartAction->isEnabled());
}

} // namespace
} // namespace tg::test
