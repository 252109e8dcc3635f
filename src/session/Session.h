#pragma once

#include "localisation/Texts.h"
#include "raster/Picture.h"
#include "raster/Random.h"
#include "session/ControlRegistry.h"
#include "session/Controls.h"
#include "session/GridState.h"
#include "session/Host.h"
#include "session/RunControl.h"

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <typeindex>
#include <vector>

namespace tg::session {

/// Who asked for a run: the update button, or anything else (controls, loading, projects, frames).
enum class RunSender { UpdateButton, Control };

/// The folders the mosaic pipeline writes to and reads from.
struct Folders
{
    QString pictures;  ///< the user's pictures folder: saved results, "Result.jpg", big graphs
    QString temporary; ///< scratch files, the extracted default picture
    QString masks;     ///< where the mask dialog starts
    QString sources;   ///< where the picture dialog starts
    QString scripts;   ///< where the script dialog starts
    QString patterns;  ///< saved free drawings (the thumbnail strip of the free drawing)
    QString geometries; ///< geometry files of the generator
    QString projects;   ///< project files (".prj")
};

/// The size of the result viewer in a window at its first size (the batch renderer's stand-in for it).
inline constexpr QSize kDefaultViewerSize{738, 481};

/// The kept rectangle of the last crop.
struct CropRectangle
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

/**
 * The cells of the last mosaic run, pixel by pixel, for the output of a mosaic as shapes, as a cell
 * table and as a tile chart. Label k > 0 is a cell painted in colours[k]: entry k - 1 of the cell list,
 * or the smart grid's k-th block, or the broken glass's k-th piece, in the order they were painted. 0 is
 * no cell (a grid line shown, a white grid line, the space around spheres or between glass pieces, a line
 * pixel that took the blurred picture). Kept only while recordCells is set: a poster's map takes four
 * bytes a pixel.
 */
struct CellMap
{
    int width = 0;
    int height = 0;
    std::vector<int32_t> labels;
    std::vector<raster::Rgb> colours;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    int32_t &at(int x, int y) { return labels[size_t(y) * size_t(width) + size_t(x)]; }
    int32_t at(int x, int y) const { return labels[size_t(y) * size_t(width) + size_t(x)]; }
};

/**
 * Everything one running program keeps between handlers: the pictures, the
 * run flags, the grid state, the controls and the texts. The desktop window
 * owns one, the batch renderer one, each test its own.
 */
struct Session
{
    /// A session with the controls of every subsystem the registry holds.
    explicit Session(const ControlRegistry &registry);

    ControlRegistry registry;
    ControlModel controls;
    localisation::TextTables texts = localisation::TextTables::builtInEnglish();
    Host *host = &m_nullHost;
    RunControl *run = &m_ownRunControl;
    Folders folders;

    // Pictures.
    raster::Picture ResultBitmap;
    raster::Picture SourceBitmap;
    raster::Picture LoadedBitmap;
    raster::Picture MaskBitmap;
    raster::Picture GlassBitmap;
    raster::Picture TextBitmap;
    raster::Picture DrawBitmap;
    raster::Picture VideoSourceBitmap;

    // Run flags.
    bool FormReady = false;
    bool Busy = false;
    bool VideoRendering = false;
    /// An animation script is being read; mode selections wait until it is done.
    bool ScriptLoading = false;
    bool PictureLoaded = false;
    bool MaskLoaded = false;
    bool TextPattern = false;
    /// While a run is in progress the update button's click aborts it.
    bool updateButtonAborts = false;

    // Source picture state.
    QString PicturePath;
    QString GlassPath;
    /// The project (or geometry file) opened last, as the status bar names it; empty: the default settings.
    QString ProjectName;
    /// The mask file loaded last (empty: none was loaded in this session).
    QString MaskPath;
    /// The folder the result was last saved to in this session; the save dialog starts there.
    QString lastSaveFolder;
    /// What is wrong with the picture file loaded last when it is damaged but decoded; empty otherwise.
    QString pictureDamage;
    /// The file the result was last saved to in this session ("Save" writes it again without asking).
    QString lastSavePath;
    /// How many times the result was written by "Save Bitmap" (the window tells an unsaved result by it).
    uint32_t resultSaves = 0;
    /// How many source pictures were taken in (a result is of the picture it was made from).
    uint32_t sourcePictureCount = 0;
    /// The result shown was left by an aborted run: saving it asks first, and the window marks it.
    bool resultUnfinished = false;
    uint16_t RimWidth = 0;
    QFont textFont{QStringLiteral("Arial"), 120};
    raster::Rgb textColour = raster::kBlack;

    // Grid and run state.
    session::GridState grid;
    /// Set by whoever wants the cells of the next runs (the batch renderer's shapes and tile chart, the
    /// window's exports); the colour matching, the smart grid and the broken glass then fill cellMap, and
    /// leave it empty when not set (and during a video).
    bool recordCells = false;
    CellMap cellMap;
    CropRectangle CropRect;
    int32_t ColourCounter = 0;
    /// The width of the result picture's pen as the last drawing on it left it (the canvas keeps its pen
    /// between routines); the colour matching draws the sphere discs with it.
    int resultPenWidth = 1;
    Random random{12345};
    /// When set, the geometries that reseed "from the clock" reseed from this instead (tests, reproducible
    /// renders).
    std::optional<uint32_t> randomSeed;
    uint32_t reseedCount = 0;
    /// The window gives every run a seed of its own, so the run can be made again from a project.
    bool seedEveryRun = false;
    /// The seed the next run starts from instead of a fresh one (a project being opened).
    std::optional<uint32_t> nextRunSeed;
    /// The seed the last run (or pendulum pass) started from, when startRandomRun gave it one.
    std::optional<uint32_t> runSeed;
    float sizeEstimateMb = 0;
    QString SizeText;
    int VideoFrameWidth = 0;
    int VideoFrameHeight = 0;

    /// When set, CreateMosaic hands every run request that may start to it (the desktop starts the
    /// run on a worker thread and calls createMosaicNow there); unset, runs happen in place.
    std::function<void(RunSender)> runDispatcher;
    /// When set, long work a handler starts that is made of runs (a video) is handed to it; the desktop
    /// runs it on its worker thread like a mosaic. Unset, the work happens in place.
    std::function<void(std::function<void()>)> workDispatcher;

    /// The last message a run or a routine ended with that is not a status text (e.g. a geometry not built).
    QString lastNotice;

    /// The client size of the result viewer; the pendulum drawings take their canvas from it.
    QSize viewerSize = kDefaultViewerSize;

    /// A mode whose subsystem sits above the mosaic pipeline and draws its own result (the pendulum
    /// drawings, the bricks). `run` takes the place of the grid phase and the matching in CreateMosaic;
    /// `shown` is what showing the mode's panel does besides showing it.
    struct OwnMode
    {
        std::function<void(Session &)> run;
        std::function<void(Session &)> shown;
        /// What choosing the mode in the mode box does besides the common reset (may be empty).
        std::function<void(Session &)> chosen;
    };
    /// By geometry code. A code listed here can be chosen; the subsystem registers it when it is wired.
    std::map<int, OwnMode> ownModes;
    /// While a video is made (VideoRendering): called with every finished frame of the mosaic run.
    std::function<void(Session &)> videoFrameMade;
    /// Called after every new source picture, in the order added.
    std::vector<std::function<void(Session &)>> sourcePictureLoaded;

    /// The state a subsystem above this layer keeps for the life of the session, made on first use.
    template <class T>
    T &state()
    {
        std::shared_ptr<void> &slot = m_states[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T *>(slot.get());
    }

    /// At the start of a run or a pendulum pass: with seedEveryRun (or a seed asked for), every random
    /// choice of the run follows from one seed, kept in runSeed. Does nothing during a video.
    void startRandomRun();

    bool abortRequested() const { return run->abortRequested(); }
    /// Shows message n in the status panel, preceded by one blank, unless a video is rendered.
    void showStatus(int messageNumber);
    void showStatusText(const QString &text);
    void setGaugeMaximum(int maximum);
    void setGauge(int position);
    void processEvents() { run->processEvents(); }
    /// Every value label and caption that shows a control's value follows it again.
    void refreshValueLabels();

private:
    Host m_nullHost;
    RunControl m_ownRunControl;
    std::map<std::type_index, std::shared_ptr<void>> m_states;
};

/// The size panel's text for an estimate in megabytes.
QString sizeText(float megabytes);

} // namespace tg::session
