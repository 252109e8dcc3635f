#pragma once

#include "raster/Picture.h"
#include "session/GridState.h"
#include "session/SessionFwd.h"

#include <QString>

namespace tg::pipeline {

using session::RunSender;
using session::Session;

using session::kPaperSizes;
using session::PaperSize;

/// Computes CellSize, GridCols, GridRows and the size text from the controls and the source
/// picture, then starts a run unless one is in progress.
void SetBasicSize(Session &session);

/// The size panel's text for an estimate in megabytes.
QString sizeText(float megabytes);

/// One mosaic run. Does nothing before the window is ready or while another run is in progress.
void CreateMosaic(Session &session, RunSender sender);

/// The run itself, on the calling thread, whoever dispatches runs.
void createMosaicNow(Session &session, RunSender sender);

/// The abort button of a running run.
void AbortCreate(Session &session);

/// The grid phase: canvas size, node tables, generator, quad grid, white grid, crop, tube shade.
void ShowGrid(Session &session);

/// Crops the square canvas to the grid's proportions, centred, and remembers the kept rectangle.
void ResizeResult(Session &session, raster::Picture &picture);

} // namespace tg::pipeline
