#include "main/ControlWindow.h"
#include "main/MainWindow.h"
#include "main/WindowHost.h"
#include "pipeline/SourcePicture.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QUrl>
#include <QVBoxLayout>

namespace tg::ui {

void MainWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("Load1"));
    m_historyMenu = file->addMenu(QStringLiteral("Load source picture"));
    m_historyMenu->setObjectName(QStringLiteral("Sourcebitmap1"));
    m_historyGroup = new QActionGroup(this);
    QAction *newPicture = file->addAction(QStringLiteral("New source picture"));
    newPicture->setObjectName(QStringLiteral("Newsourcepicture1"));
    connect(newPicture, &QAction::triggered, this, [this] {
        const auto path = m_host->openPictureFile(
            QStringLiteral("Open picture"), m_session.folders.sources,
            {QStringLiteral("All (*.jpg;*.jpeg;*.bmp;*.png;*.gif;*.ico;*.emf;*.wmf)")});
        if (path)
            openNewPicture(*path);
    });
    QAction *save = file->addAction(QStringLiteral("Save Bitmap"));
    save->setObjectName(QStringLiteral("SaveBitmap1"));
    connect(save, &QAction::triggered, this,
            [this] { withSession([this] { report(pipeline::SaveResult(m_session)); }); });
    QAction *mask = file->addAction(QStringLiteral("Load Mask"));
    mask->setObjectName(QStringLiteral("Mask1"));
    connect(mask, &QAction::triggered, this,
            [this] { withSession([this] { report(pipeline::LoadMask(m_session)); }); });
    QAction *glass = file->addAction(QStringLiteral("Load Glass FX"));
    glass->setObjectName(QStringLiteral("GlassFX1"));
    connect(glass, &QAction::triggered, this,
            [this] { withSession([this] { report(pipeline::LoadGlassFX(m_session)); }); });

    QMenu *windows = menuBar()->addMenu(QStringLiteral("Windows"));
    windows->setObjectName(QStringLiteral("Windows1"));
    const std::pair<const char *, const char *> folders[] = {
        {"Showsavefolder1", "Show save folder"},       {"Showpatternfolder1", "Show pattern folder"},
        {"Showmaskfolder1", "Show mask folder"},       {"Showprojectfolder1", "Show project folder"},
        {"Showpicturefolder1", "Show picture folder"}, {"Showscriptfolder1", "Show script folder"},
    };
    for (int k = 0; k < 6; ++k) {
        QAction *a = windows->addAction(QString::fromLatin1(folders[k].second));
        a->setObjectName(QString::fromLatin1(folders[k].first));
        connect(a, &QAction::triggered, this, [this, k] { showFolder(k); });
    }

    QMenu *tools = menuBar()->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("Tools1"));
    QAction *help = tools->addAction(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help2"));
    connect(help, &QAction::triggered, this, &MainWindow::showHelp);
    QAction *about = tools->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("About2"));
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    buildToolsMenu(tools);
}

void MainWindow::showAbout()
{
    auto *about = findChild<QDialog *>(QStringLiteral("TForm5"));
    if (!about) {
        about = new QDialog(this);
        about->setObjectName(QStringLiteral("TForm5"));
        about->setWindowTitle(QStringLiteral("About Trevoglyn"));
        auto *layout = new QVBoxLayout(about);
        auto *title =
            new QLabel(QStringLiteral("<h2>Trevoglyn</h2>Pattern mosaics from your photos."), about);
        layout->addWidget(title);
        auto *version = new QLabel(about);
        version->setObjectName(QStringLiteral("VersionLabel"));
        layout->addWidget(version);
        // The home page opens in the default browser.
        auto *link =
            new QLabel(QStringLiteral("<a href=\"https://trevoglyn.example/\">trevoglyn.example</a>"), about);
        link->setObjectName(QStringLiteral("OrvaneHyperLink"));
        link->setOpenExternalLinks(true);
        layout->addWidget(link);
    }
    if (auto *version = about->findChild<QLabel *>(QStringLiteral("VersionLabel")))
        version->setText(m_session.texts.message(21) + QStringLiteral(": ") +
                         QStringLiteral(TREVOGLYN_VERSION));
    about->show(); // without blocking the main window
}

} // namespace tg::ui
