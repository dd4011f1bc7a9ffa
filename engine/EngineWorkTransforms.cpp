/*
 * Forwards the transform, selection and picture-placing commands to the canvas and decides whether
 * the user may leave an unfinished operation. The commands fetch the canvas through canvasToEdit()
 * at the moment of the call and do nothing when it yields null. Pictures and text images start a
 * transform with beginTransform(); commitTransform() ends it, its first argument telling whether
 * the result is kept. On leaving, pendingOperation() settles whether to go on silently, ask or
 * refuse, and questions go through one replaceable presenter that all EngineWork objects share.
 */
#include "engine/EngineWork.h"

#include "engine/canvas/CoreFunctionWidget.h"
#include "engine/render/CanvasScene.h"

#include <QDateTime>
#include <QMessageBox>

namespace {

/// Questions that come quicker than this after the last answer are refused unasked.
constexpr qint64 PromptPauseMs = 100;

// exec() runs its own event loop, so other events are handled before the answer comes, and a
// caller must fetch the canvas again afterwards. Every result but OK counts as no.
bool askWithMessageBox(const QString &text, const QString &title, bool withCancel)
{
    QMessageBox box(QMessageBox::NoIcon, title, text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setButtonText(QMessageBox::Ok, QStringLiteral("确定"));
    if (withCancel)
        box.setButtonText(QMessageBox::Cancel, QStringLiteral("取消"));
    return box.exec() == QMessageBox::Ok;
}

// The local static is built on first use, so it is ready whatever the order in which other statics
// are initialised. The reference lets setQuestionPresenter() write to it.
EngineWork::QuestionPresenter &questionPresenter()
{
    static EngineWork::QuestionPresenter presenter = askWithMessageBox;
    return presenter;
}

// Colour channels are stored multiplied by alpha: pure red at alpha 128 is kept as red 128, not
// 255.
QImage premultipliedRgba(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

} // namespace

// Returns the presenter used until now, so that a caller can put it back later. An empty one
// restores the message box, which keeps ask() from calling an empty function.
EngineWork::QuestionPresenter EngineWork::setQuestionPresenter(QuestionPresenter presenter)
{
    return std::exchange(questionPresenter(), presenter ? std::move(presenter) : askWithMessageBox);
}

bool EngineWork::ask(const QString &text, bool withCancel) const
{
    return questionPresenter()(text, QStringLiteral("提示"), withCancel);
}

bool EngineWork::importImageFile(const QString &path)
{
    const QImage picture(path);
    CoreFunctionWidget *canvas = canvasToEdit();
    if (picture.isNull() || !canvas)
        return false;
    // The canvas gets a pointer to this local image, which lives only until the method returns.
    const QImage placed = premultipliedRgba(picture);
    return canvas->beginTransform(&placed, TransformSource::Picture, false);
}

void EngineWork::placeImage(const QImage &picture)
{
    if (CoreFunctionWidget *canvas = canvasToEdit(); canvas && !picture.isNull()) {
        const QImage placed = premultipliedRgba(picture);
        canvas->beginTransform(&placed, TransformSource::Picture, false);
    }
}

void EngineWork::placeTextImage(const QImage &text)
{
    if (CoreFunctionWidget *canvas = canvasToEdit(); canvas && !text.isNull()) {
        const QImage placed = premultipliedRgba(text);
        canvas->beginTransform(&placed, TransformSource::Text, false);
    }
}

bool EngineWork::confirmLeaveOperation()
{
    CoreFunctionWidget *canvas = canvasToEdit();
    if (!canvas)
        return true;
    const PendingOperation pending = canvas->pendingOperation();
    switch (pending) {
    case PendingOperation::None:
        return true;
    case PendingOperation::EmptySelection:
        // Nothing has been painted that could be lost, so the mode ends without a question.
        canvas->leaveSelectionMode(true, true, currentKey());
        return true;
    case PendingOperation::PaintedSelection:
    case PendingOperation::Transform:
        break;
    }

    // With an answer given at 1000 ms, a call at 1100 ms is still refused, and one at 1101 ms asks
    // again.
    if (QDateTime::currentMSecsSinceEpoch() - m_lastPromptTime <= PromptPauseMs)
        return false;
    const bool confirmed = ask(QStringLiteral("放弃当前操作吗？"), true);
    // Read again after the answer, because the time the question stood open must not count towards
    // the pause.
    m_lastPromptTime = QDateTime::currentMSecsSinceEpoch();
    if (!confirmed)
        return false;
    // The canvas may have closed while the question was open.
    if ((canvas = canvasToEdit())) {
        // Acts on the state the user was asked about, read before the question. A transform ends
        // with its result dropped.
        if (pending == PendingOperation::Transform)
            canvas->commitTransform(false, false);
        else
            canvas->leaveSelectionMode(true, true, currentKey());
    }
    return true;
}

// Never asks: false means that confirmLeaveOperation() has to be tried. View tools pass because
// they leave the operation standing, and so does the tool that belongs to the pending operation.
bool EngineWork::mayLeaveUnasked(int tool)
{
    CoreFunctionWidget *canvas = canvasToEdit();
    const bool viewTool = tool == NoTool || tool == PanTool || tool == RotateTool || tool == SnapRotateTool
                          || tool == ZoomInTool || tool == ZoomOutTool;
    if (!canvas || viewTool)
        return true;
    switch (canvas->pendingOperation()) {
    case PendingOperation::None:
        return true;
    case PendingOperation::EmptySelection:
        canvas->leaveSelectionMode(true, true, currentKey());
        return true;
    case PendingOperation::PaintedSelection:
        return tool == SelectionTool;
    case PendingOperation::Transform:
        return tool == TransformTool;
    }
    return false;
}

bool EngineWork::takeUpTransformTool(int tool)
{
    CoreFunctionWidget *canvas = canvasToEdit();
    if (!canvas)
        return false;
    if (tool == SelectionTool) {
        canvas->enterSelectionMode(currentKey());
        return true;
    }
    // Back from a view tool, the transform that runs takes the pointer again.
    if (canvas->transformRuns())
        return true;
    if (canvas->transformLayer())
        return true;
    // Only OK is offered, so the answer carries nothing and is dropped.
    ask(QStringLiteral("没有可变换的图像"), false);
    return false;
}

int EngineWork::currentFrameId() const
{
    return m_canvas->selectedFrameId();
}

void EngineWork::copySelection()
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->transformSelection(false);
}

void EngineWork::cutSelection()
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->transformSelection(true);
}

void EngineWork::clearSelectionMode()
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->clearSelectionOverlay();
}

void EngineWork::flipTransform(bool horizontal)
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->flipTransform(horizontal);
}

void EngineWork::setTransformMode(int mode)
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->setTransformMode(mode);
}

void EngineWork::resetTransformStep()
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->resetTransform();
}

void EngineWork::setTransformToNewLayer(bool newLayer, const std::function<void()> &refused)
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->setTransformToNewLayer(newLayer, currentKey(), refused);
}

void EngineWork::commitTransform(bool backToSelection)
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->commitTransform(true, backToSelection);
}

// Takes the same canvas call as commitTransform(), but tells it to drop the result.
void EngineWork::cancelTransform(bool backToSelection)
{
    if (CoreFunctionWidget *canvas = canvasToEdit())
        canvas->commitTransform(false, backToSelection);
}
