#include "main/MainWindow.h"
#include "main/ResultViewer.h"
#include "main/WindowHost.h"

#include "pipeline/SourcePicture.h"
#include "session/SettingsFile.h"

#include <QCheckBox>
#include <QMessageBox>

namespace tg::ui {

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kAskSaveOnQuit = QStringLiteral("AskSaveOnQuit");

} // namespace

void MainWindow::markResultUnsaved()
{
    // The start's own mosaic is nothing the user made; from then on every change makes a new result.
    if (!m_firstActivationDone)
        return;
    m_savesWhenChanged = m_session.resultSaves;
    setWindowModified(true);
}

void MainWindow::noteResultSaves()
{
    if (m_session.resultSaves != m_savesWhenChanged)
        setWindowModified(false);
}

bool MainWindow::offerToSaveBeforeQuit()
{
    if (!isWindowModified() || !m_askSaveOnQuit || m_viewer->picture().isNull())
        return true;
    bool dontAsk = false;
    int answer = QMessageBox::Discard;
    if (m_host->quiet()) {
        if (m_host->quitAnswer)
            answer = m_host->quitAnswer(dontAsk);
    } else {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Trevoglyn"),
                        QStringLiteral("The mosaic shown has not been saved. Save it before quitting?"),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Save);
        auto *check = new QCheckBox(QStringLiteral("Don't ask again"), &box);
        box.setCheckBox(check);
        answer = box.exec();
        dontAsk = check->isChecked();
    }
    if (answer == QMessageBox::Cancel)
        return false;
    if (dontAsk) {
        m_askSaveOnQuit = false; // kept in the settings when the window closes
        if (m_settings)
            m_settings->writeBool(kSettings, kAskSaveOnQuit, false);
    }
    if (answer != QMessageBox::Save)
        return true;
    if (m_running) {
        waitForRun();
        runFinished();
    }
    const uint32_t before = m_session.resultSaves;
    report(pipeline::SaveResultAgain(m_session));
    // A save dialog cancelled, or a save that failed: the program stays open with its result.
    return m_session.resultSaves != before;
}

} // namespace tg::ui
