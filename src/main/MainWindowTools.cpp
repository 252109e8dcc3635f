// The skin and update items of the Tools menu, and the manual of the Help menu.

#include "main/MainWindow.h"
#include "main/ManualWindow.h"
#include "main/Skins.h"
#include "main/UpdateCheck.h"
#include "main/UpdateWindow.h"
#include "main/WindowHost.h"
#include "persistence/Folders.h"
#include "persistence/Languages.h"
#include "session/SettingsFile.h"
#include "persistence/StoredSettings.h"

#include <QDir>
#include <QActionGroup>
#include <QApplication>
#include <QDate>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

namespace tg::ui {

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kUpdatePage = QStringLiteral("UpdatePage");
// An automatic check waits until the window is up, so a slow network never delays the start.
constexpr int kAutomaticCheckDelayMs = 1500;

// The pictures and strips whose background is the skin's button face.
const char *const kSkinnedBackgrounds[] = {"Image2", "DrawImage", "Viewer", "FreeMask", "MultiMask"};

/**
 * Keeps the state of the skin and update items. It hangs on the main window
 * and reaches the settings through the window's members, which exist only
 * after the settings are loaded.
 */
class ToolsMenu : public QObject
{
    Q_OBJECT

public:
    ToolsMenu(QMainWindow &window, std::unique_ptr<session::SettingsFile> &settings,
              std::unique_ptr<persistence::Folders> &folders, WindowHost &host)
        : QObject(&window), m_window(window), m_settings(settings), m_folders(folders), m_host(host)
    {
        setObjectName(QStringLiteral("ToolsMenu"));
    }

    void build(QMenu *tools);
    void applySettings();
    int skinInUse() const { return m_skinInUse; }

private:
    void selectSkin(int index);
    void selectNewSkin();
    void applySkin(const Skin &skin);
    void checkSkinItem(int index);
    void setUpdateFreq(int interval);
    void showWebUpdate(UpdateCheck *finished = nullptr);
    UpdateCheck *newCheck();
    /// The update page of the settings file ([Settings] UpdatePage); empty when none is set.
    QString updatePage() const;
    void automaticCheck();
    void storeCheckDate();
    void save();

    QMainWindow &m_window;
    std::unique_ptr<session::SettingsFile> &m_settings;
    std::unique_ptr<persistence::Folders> &m_folders;
    WindowHost &m_host;
    QActionGroup *m_skinGroup = nullptr;
    QActionGroup *m_updateGroup = nullptr;
    QAction *m_newSkin = nullptr;
    QPointer<UpdateWindow> m_updateWindow;
    QPointer<UpdateCheck> m_automatic;
    int m_skinInUse = kDefaultSkin;
};

void ToolsMenu::build(QMenu *tools)
{
    QMenu *skins = tools->addMenu(QStringLiteral("Skin"));
    skins->setObjectName(QStringLiteral("Skin1"));
    m_skinGroup = new QActionGroup(skins);
    const std::vector<Skin> &builtIn = builtInSkins();
    for (int k = 0; k < int(builtIn.size()); ++k) {
        QAction *item = skins->addAction(builtIn[k].name);
        item->setObjectName(QStringLiteral("SkinItem%1").arg(k));
        item->setCheckable(true);
        m_skinGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, k] { selectSkin(k); });
    }
    m_newSkin = tools->addAction(QStringLiteral("New skin"));
    m_newSkin->setObjectName(QStringLiteral("Newskin1"));
    m_newSkin->setVisible(false); // until the settings show there are skin files
    connect(m_newSkin, &QAction::triggered, this, &ToolsMenu::selectNewSkin);

    QMenu *automatic = tools->addMenu(QStringLiteral("Automatic Update"));
    automatic->setObjectName(QStringLiteral("Update1"));
    m_updateGroup = new QActionGroup(automatic);
    const std::pair<const char *, const char *> intervals[] = {
        {"Off1", "Off"}, {"Weekly1", "Weekly"}, {"Monthly1", "Monthly"}};
    for (int k = 0; k < 3; ++k) {
        QAction *item = automatic->addAction(QString::fromLatin1(intervals[k].second));
        item->setObjectName(QString::fromLatin1(intervals[k].first));
        item->setCheckable(true);
        m_updateGroup->addAction(item);
        connect(item, &QAction::triggered, this, [this, k] { setUpdateFreq(k); });
    }
    QAction *now = tools->addAction(QStringLiteral("Update Now !"));
    now->setObjectName(QStringLiteral("Updatenow1"));
    connect(now, &QAction::triggered, this, [this] { showWebUpdate(); });
}

void ToolsMenu::applySettings()
{
    if (!m_settings)
        return;
    const persistence::StoredSettings stored = persistence::readStoredSettings(*m_settings);
    const int interval = stored.updateInterval;
    m_updateGroup->actions().at(interval)->setChecked(true);

    m_newSkin->setVisible(m_folders && folderHasCompressedSkins(m_folders->skins));
    const int count = int(builtInSkins().size());
    if (stored.skin < 0 && !stored.skinFile.isEmpty()) {
        Result<Skin> skin = readSkinFile(stored.skinFile);
        // The skin file stays the choice even when it cannot be read: the settings keep naming it, so
        // mending the file brings the skin back.
        m_skinInUse = -1;
        if (skin) {
            applySkin(*skin);
            checkSkinItem(-1);
        } else {
            m_host.showMessage(session::MessageType::Error, skin.message());
            applySkin(builtInSkins()[kDefaultSkin]);
            checkSkinItem(kDefaultSkin);
        }
    } else {
        m_skinInUse = stored.skin >= 0 && stored.skin < count ? stored.skin : kDefaultSkin;
        applySkin(builtInSkins()[m_skinInUse]);
        checkSkinItem(m_skinInUse);
    }

    const int days = stored.updateIntervalDays();
    if (days > 0 && stored.updatedDate().daysTo(QDate::currentDate()) >= days)
        QTimer::singleShot(kAutomaticCheckDelayMs, this, &ToolsMenu::automaticCheck);
}

void ToolsMenu::selectSkin(int index)
{
    applySkin(builtInSkins()[index]);
    checkSkinItem(index);
    m_skinInUse = index;
    if (!m_settings)
        return;
    m_settings->writeInt(kSettings, QStringLiteral("Skin"), index);
    save();
}

void ToolsMenu::selectNewSkin()
{
    const QString folder = m_folders ? m_folders->skins : QString();
    const std::optional<QString> path = m_host.openPictureFile(
        QStringLiteral("New skin"), folder,
        {QStringLiteral("Compressed skin (*.skn)"), QStringLiteral("UnCompressed skin (*.ini)")});
    if (!path)
        return;
    Result<Skin> skin = readSkinFile(*path);
    if (!skin) {
        m_host.showMessage(session::MessageType::Error, skin.message());
        return;
    }
    applySkin(*skin);
    checkSkinItem(-1);
    m_skinInUse = -1;
    if (!m_settings)
        return;
    if (!m_settings->writeText(kSettings, QStringLiteral("SkinFile"), *path)) {
        m_host.showMessage(session::MessageType::Error,
                           QStringLiteral("The skin file's name cannot be kept in the settings."));
        return;
    }
    m_settings->writeInt(kSettings, QStringLiteral("Skin"), -1);
    save();
}

void ToolsMenu::applySkin(const Skin &skin)
{
    // Styles are process-wide, so the skin is the application's: dialogs and tool windows follow it.
    QString key;
    for (const QString &available : QStyleFactory::keys())
        if (available.compare(skin.style, Qt::CaseInsensitive) == 0)
            key = available;
    if (!key.isEmpty() && QApplication::style()->name().compare(key, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(key);
    // After the style, which brings its own palette.
    QApplication::setPalette(skin.palette());
    // Qt passes a new palette on to existing widgets only once the event loop runs; the skin of
    // the settings is applied before that, so every widget is told here.
    QEvent change(QEvent::ApplicationPaletteChange);
    for (QWidget *w : QApplication::allWidgets())
        QApplication::sendEvent(w, &change);
    for (const char *name : kSkinnedBackgrounds) {
        for (QWidget *w : m_window.findChildren<QWidget *>(QString::fromLatin1(name))) {
            w->setAutoFillBackground(true);
            w->setBackgroundRole(QPalette::Button);
        }
    }
}

void ToolsMenu::checkSkinItem(int index)
{
    const QList<QAction *> items = m_skinGroup->actions();
    if (index >= 0 && index < items.size()) {
        items[index]->setChecked(true);
    } else if (QAction *checked = m_skinGroup->checkedAction()) {
        checked->setChecked(false); // a skin file: no built-in skin is ticked
    }
}

void ToolsMenu::setUpdateFreq(int interval)
{
    m_updateGroup->actions().at(interval)->setChecked(true);
    if (!m_settings)
        return;
    m_settings->writeInt(kSettings, QStringLiteral("UpdateInterval"), interval);
    save();
}

QString ToolsMenu::updatePage() const
{
    // The program knows no update server of its own: one is set in the settings file or there is none.
    return m_settings ? m_settings->readText(kSettings, kUpdatePage).trimmed() : QString();
}

UpdateCheck *ToolsMenu::newCheck()
{
    auto *check = new UpdateCheck(QUrl(updatePage()), QStringLiteral(TREVOGLYN_VERSION), this);
    connect(check, &UpdateCheck::informationReceived, this, &ToolsMenu::storeCheckDate);
    return check;
}

void ToolsMenu::showWebUpdate(UpdateCheck *finished)
{
    if (m_updateWindow) {
        if (finished)
            finished->deleteLater();
        else
            m_updateWindow->start();
        m_updateWindow->show();
        m_updateWindow->raise();
        return;
    }
    const bool fresh = !finished;
    if (fresh && updatePage().isEmpty()) {
        m_host.showMessage(session::MessageType::Information,
                           QStringLiteral("No update server is set, so there is nothing to check. To check "
                                          "for updates, add a line UpdatePage=https://... with the address of "
                                          "an update page under [Settings] in %1.")
                               .arg(QDir::toNativeSeparators(m_settings ? m_settings->path() : QString())));
        return;
    }
    UpdateCheck *check = fresh ? newCheck() : finished;
    auto ask = [this](const QString &suggested) -> std::optional<QString> {
        const auto choice = m_host.savePictureFile(QStringLiteral("Save the new version"), suggested,
                                                   {QStringLiteral("All files (*)")});
        return choice ? std::optional<QString>(choice->path) : std::nullopt;
    };
    m_updateWindow = new UpdateWindow(check, ask, &m_window);
    m_updateWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_updateWindow->show(); // without blocking the main window
    if (fresh)
        m_updateWindow->start();
}

void ToolsMenu::automaticCheck()
{
    if (m_updateWindow || m_automatic || updatePage().isEmpty())
        return;
    // Quiet unless there is something new: a failed automatic check says nothing and is tried next start.
    m_automatic = newCheck();
    connect(m_automatic, &UpdateCheck::updateAvailable, this, [this] {
        UpdateCheck *check = m_automatic;
        m_automatic = nullptr;
        showWebUpdate(check);
    });
    connect(m_automatic, &UpdateCheck::informationReceived, this, [this](const UpdateInfo &info) {
        if (!info.newer && m_automatic)
            m_automatic->deleteLater();
    });
    connect(m_automatic, &UpdateCheck::checkFailed, m_automatic, &QObject::deleteLater);
    m_automatic->check();
}

void ToolsMenu::storeCheckDate()
{
    if (!m_settings)
        return;
    m_settings->writeText(kSettings, QStringLiteral("Updated"),
                          QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")));
    save();
}

void ToolsMenu::save()
{
    const Status saved = m_settings->save();
    if (!saved)
        m_host.showMessage(session::MessageType::Error, saved.message());
}

} // namespace

void MainWindow::buildToolsMenu(QMenu *tools)
{
    auto *menu = new ToolsMenu(*this, m_settings, m_folders, *m_host);
    menu->build(tools);
}

void MainWindow::applyToolsSettings()
{
    if (auto *menu = findChild<ToolsMenu *>(QStringLiteral("ToolsMenu"), Qt::FindDirectChildrenOnly))
        menu->applySettings();
}

void MainWindow::showHelp()
{
    // The manual is read inside the program, in the window's language where it has been translated.
    auto *manual = findChild<ManualWindow *>(QStringLiteral("ManualWindow"), Qt::FindDirectChildrenOnly);
    if (!manual)
        manual = new ManualWindow(this);
    const persistence::LanguageList &languages = persistence::languageList(m_session);
    const int current = languages.current - 1;
    manual->setLanguage(current >= 0 && current < languages.names.size() ? languages.names[current]
                                                                         : QStringLiteral("English"));
    manual->show();
    manual->raise();
    manual->activateWindow();
}

int MainWindow::skinInUse() const
{
    const auto *menu = findChild<ToolsMenu *>(QStringLiteral("ToolsMenu"), Qt::FindDirectChildrenOnly);
    return menu ? menu->skinInUse() : kDefaultSkin;
}

} // namespace tg::ui

#include "MainWindowTools.moc"
