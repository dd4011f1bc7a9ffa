/*
 * Starts exports and publishing on the canvas, provided the work can be changed now, and passes
 * the canvas's progress and end signals on as the work's own.
 */
#include "engine/EngineWork.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/canvas/VideoEncoder.h"

bool EngineWork::exportGif(const QString &path)
{
    CoreFunctionWidget *canvas = canvasToEdit();
    return canvas && !path.isEmpty() && canvas->exportGif(path);
}

bool EngineWork::exportVideo(const QString &path)
{
    CoreFunctionWidget *canvas = canvasToEdit();
    return canvas && !path.isEmpty() && canvas->exportVideo(nullptr, path, false);
}

void EngineWork::preparePublish(int kind)
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->preparePublish(QString(), QString(), kind);
}

bool EngineWork::canExportVideo()
{
    // Makes an encoder just to ask it.
    return VideoEncoder::create()->isAvailable();
}

void EngineWork::connectExports()
{
    // Signal to signal, without a slot between. Connecting the same canvas twice would emit each
    // signal twice.
    connect(m_canvas, &CoreFunctionWidget::exportProgress, this, &EngineWork::exportProgress);
    connect(m_canvas, &CoreFunctionWidget::exportFinished, this, &EngineWork::exportFinished);
}
