/*
 * Runs the column of brush groups: it builds the boxes from the runtime's records, keeps one box
 * or one brush checked, and carries out adding, removing, importing and exporting. Box and button
 * signals arrive in onOneBoxChecked and onOneBrushChecked, which clear the other marks; checkBrush
 * then hands the current brush to the brush manager and announces it. Pen and eraser each have a
 * remembered button, and m_penMode says which one counts. Changes go to the runtime first and
 * reach the widgets after it succeeds, followed by a save request.
 */
#include "panels/UIFoldablePenBoxGroup.h"

#include "engine/BrushPkgManager.h"
#include "engine/EngineBrush.h"
#include "engine/EngineRuntime.h"
#include "engine/render/PreviewBrushWidget.h"
#include "panels/UIFoldablePenBox.h"
#include "panels/UIPenButton.h"
#include "panels/UIPenDialog.h"
#include "services/Setting.h"
#include "widgets/QyxMessageBox.h"
#include "widgets/StandardDialogs.h"
#include "widgets/Tools.h"
#include "widgets/UI.h"
#include "widgets/Workspace.h"

#include <QVBoxLayout>

namespace {

/// True for "确定"; closing the box answers no.
bool ask(const QString &text, bool withCancel = false)
{
    QyxMessageBox box(text, "提示", withCancel);
    return box.exec() == 1;
}

void requestSave()
{
    appSetting()->runTime.requestBrushSave();
}

} // namespace

UIFoldablePenBoxGroup::UIFoldablePenBoxGroup(QWidget *parent)
    : CustomWidget(parent)
{
    setFixedWidth(206);
    m_layout = UI::vbox(10, 8, 0, 8, 2, this);
    for (const PenBoxInfo &info : appEngineRuntime()->penBoxes()) {
        if (info.removed)
            continue;
        // No stretch has been added yet, so count() is the end of the column; boxes added later go
        // in at count() - 1.
        UIFoldablePenBox *box = appendBox(info.id, info.name, info.builtIn, m_layout->count());
        for (EngineBrush *brush : info.brushes)
            connectButton(box->addButton(brush));
        box->relayout();
    }
    m_layout->addStretch(1);

    connect(appTools(), &Tools::switched, this, [this](Tool::ToolId tool) {
        m_penMode = tool != Tool::Eraser;
        checkBrush();
    });
    if (Workspace *workspace = appWorkspace()) {
        connect(workspace, &Workspace::currentWorkChanged, this, [this] { currentButton(true); });
        connect(workspace, &Workspace::prepareToDraw, this, [this] { currentButton(true); });
    }
    connect(&appSetting()->runTime, &setting::RunTime::openBruFile, this, &UIFoldablePenBoxGroup::importPenFromFile);

    // The buttons last used for pen and eraser are remembered here but not checked. The return
    // inside the loop leaves the constructor once both are found, so set-up code placed after the
    // loop would be skipped in that case.
    const QString lastBrush = BrushPkgManager::lastBrushId();
    const QString lastEraser = BrushPkgManager::lastEraserId();
    for (UIFoldablePenBox *box : qAsConst(m_boxes)) {
        for (UIPenButton *button : box->buttons()) {
            const QString id = button->brush()->id();
            if (!m_currentPenButton && id == lastBrush)
                m_currentPenButton = button;
            if (!m_currentEraserButton && id == lastEraser)
                m_currentEraserButton = button;
            if (m_currentPenButton && m_currentEraserButton)
                return;
        }
    }
}

UIFoldablePenBox *UIFoldablePenBoxGroup::appendBox(const QString &id, const QString &name, bool builtIn,
                                                   int layoutIndex)
{
    auto *box = new UIFoldablePenBox(id, name, builtIn, this);
    connect(box, &UIFoldablePenBox::checked, this, &UIFoldablePenBoxGroup::onOneBoxChecked);
    m_layout->insertWidget(layoutIndex, box);
    m_boxes.append(box);
    return box;
}

void UIFoldablePenBoxGroup::connectButton(UIPenButton *button)
{
    connect(button, &UIPenButton::checked, this, &UIFoldablePenBoxGroup::onOneBrushChecked);
}

UIFoldablePenBox *UIFoldablePenBoxGroup::boxWithId(const QString &id) const
{
    for (UIFoldablePenBox *box : m_boxes) {
        if (box->id() == id)
            return box;
    }
    return nullptr;
}

// Looks in turn at the button remembered for this mode, the one for the other mode, the first in
// the checked box, and the first in any box that has one. The result is stored for this mode even
// when check is false: with the eraser active and no eraser remembered, the pen's button becomes
// the eraser's too. Null means that no box holds a button.
UIPenButton *UIFoldablePenBoxGroup::currentButton(bool check)
{
    UIPenButton *own = m_penMode ? m_currentPenButton : m_currentEraserButton;
    UIPenButton *other = m_penMode ? m_currentEraserButton : m_currentPenButton;
    UIPenButton *button = own ? own : other;
    if (!button && m_checkedBox && !m_checkedBox->buttons().isEmpty())
        button = m_checkedBox->buttons().first();
    for (int index = 0; !button && index < m_boxes.size(); ++index) {
        if (!m_boxes[index]->buttons().isEmpty())
            button = m_boxes[index]->buttons().first();
    }
    (m_penMode ? m_currentPenButton : m_currentEraserButton) = button;
    if (button && check)
        button->setChecked(true);
    return button;
}

// Goes by the marks themselves and has no fallback, unlike currentButton. While a whole box is
// checked its buttons are unchecked, so this gives null and the brush commands ask for a
// selection.
UIPenButton *UIFoldablePenBoxGroup::checkedButton() const
{
    for (UIFoldablePenBox *box : m_boxes) {
        for (UIPenButton *button : box->buttons()) {
            if (button->isChecked())
                return button;
        }
    }
    return nullptr;
}

UIFoldablePenBox *UIFoldablePenBoxGroup::currentBox()
{
    UIPenButton *button = currentButton(true);
    for (UIFoldablePenBox *box : qAsConst(m_boxes)) {
        if (button && box->buttons().contains(button))
            return box;
    }
    return nullptr;
}

// A checked box wins over the box of the current brush. Null means no box is checked and none
// holds a button.
UIFoldablePenBox *UIFoldablePenBoxGroup::targetBox()
{
    return m_checkedBox ? m_checkedBox : currentBox();
}

// The remembered pen and eraser buttons are kept, so checking a box unmarks the brushes without
// changing which one each tool returns to.
void UIFoldablePenBoxGroup::onOneBoxChecked(UIFoldablePenBox *checked)
{
    for (UIFoldablePenBox *box : qAsConst(m_boxes)) {
        box->setChecked(box == checked);
        for (UIPenButton *button : box->buttons())
            button->setChecked(false);
    }
    m_checkedBox = checked;
}

void UIFoldablePenBoxGroup::onOneBrushChecked(UIPenButton *checked)
{
    for (UIFoldablePenBox *box : qAsConst(m_boxes)) {
        box->setChecked(false);
        for (UIPenButton *button : box->buttons())
            button->setChecked(button == checked);
    }
    m_checkedBox = nullptr;
    (m_penMode ? m_currentPenButton : m_currentEraserButton) = checked;
    checkBrush();
}

void UIFoldablePenBoxGroup::checkBrush()
{
    for (UIFoldablePenBox *box : qAsConst(m_boxes)) {
        for (UIPenButton *button : box->buttons())
            button->setEraserVariant(!m_penMode);
    }
    UIPenButton *button = currentButton(true);
    if (!button)
        return;
    // Selecting the brush and loading its parameters come before the signal, so listeners run with
    // the new brush in place.
    BrushPkgManager::instance()->selectBrush(button->brush());
    button->brush()->loadParams();
    appEngineRuntime()->previewBrushWidget()->update();
    emit oneBrushChecked(button);
}

void UIFoldablePenBoxGroup::saveAsDefaultParams()
{
    UIPenButton *button = checkedButton();
    if (!button) {
        ask("未选中画笔！");
        return;
    }
    button->brush()->saveAsDefault();
    requestSave();
}

void UIFoldablePenBoxGroup::resetBrush()
{
    UIPenButton *button = checkedButton();
    if (!button) {
        ask("未选中画笔！");
        return;
    }
    button->brush()->resetToDefault();
    // The button is the same but its parameters are not, so listeners are told again.
    emit oneBrushChecked(button);
    requestSave();
    ask("重置成功！");
}

void UIFoldablePenBoxGroup::renameBrush()
{
    UIPenButton *button = checkedButton();
    if (!button) {
        ask("未选中画笔！");
        return;
    }
    QString name = button->brush()->getS("name");
    UIPenDialog dialog;
    if (!dialog.renameBrush(name))
        return;
    button->brush()->rename(name);
    requestSave();
}

void UIFoldablePenBoxGroup::addNewBox()
{
    QString name = "新建画笔组";
    {
        UIPenDialog dialog(this);
        if (!dialog.newBox(name))
            return;
    }
    name = name.trimmed();
    if (name.isEmpty())
        return;
    const PenBoxInfo *info = appEngineRuntime()->addPenBox(name);
    if (!info)
        return;
    // Must come before the box is built, because its constructor reads this set to decide whether
    // it starts unfolded.
    appSetting()->penPanel.openedGroupIds.insert(info->id);
    appSetting()->penPanel.markChanged();
    // Above the stretch that ends the column.
    UIFoldablePenBox *box = appendBox(info->id, name, false, m_layout->count() - 1);
    box->setChecked(true);
    requestSave();
}

void UIFoldablePenBoxGroup::addNewPen()
{
    QList<QPair<QString, QString>> groups;
    for (UIFoldablePenBox *box : qAsConst(m_boxes)) {
        if (!box->isBuiltIn())
            groups.append({box->name(), box->id()});
    }
    if (groups.isEmpty()) {
        ask("请先创建画笔组！");
        return;
    }
    UIPenButton *current = currentButton(false);
    QString name = current ? current->brush()->getS("name") + "-复制" : QString();
    QString groupId;
    bool useCurrent = true;
    {
        UIPenDialog dialog(this);
        if (!dialog.addNewPen(name, groups, groupId, useCurrent))
            return;
    }
    // The suggested name comes from the current brush, which may be a fallback, but copying needs
    // a brush that is really checked. With a whole box checked, a copy is therefore refused while
    // a new brush without a source goes ahead.
    UIPenButton *selected = checkedButton();
    if (useCurrent && !selected) {
        ask("请先选中画笔！");
        return;
    }
    UIFoldablePenBox *box = boxWithId(groupId);
    EngineBrush *brush =
        box ? appEngineRuntime()->addPen(name, groupId, useCurrent ? selected->brush() : nullptr) : nullptr;
    if (!brush)
        return;
    UIPenButton *button = box->addButton(brush);
    connectButton(button);
    box->relayout();
    button->setChecked(true);
    requestSave();
}

// Must run before a button is deleted; otherwise currentButton would hand out a dangling pointer.
void UIFoldablePenBoxGroup::forget(UIPenButton *button)
{
    if (m_currentPenButton == button)
        m_currentPenButton = nullptr;
    if (m_currentEraserButton == button)
        m_currentEraserButton = nullptr;
}

void UIFoldablePenBoxGroup::removeBox(UIFoldablePenBox *box)
{
    if (box->isBuiltIn()) {
        ask("内置画笔组不可删除！");
        return;
    }
    if (!ask("确定要删除选中画笔组吗？"))
        return;
    if (!appEngineRuntime()->removePenBox(box->id())) {
        ask("删除画笔组失败！");
        return;
    }
    const int index = m_boxes.indexOf(box);
    for (UIPenButton *button : box->buttons())
        forget(button);
    m_boxes.removeAt(index);
    m_layout->removeWidget(box);
    if (m_checkedBox == box)
        m_checkedBox = nullptr;
    delete box;
    // The neighbour takes over the check: after removing index 2 of three boxes, qMin(2, 1) picks
    // index 1. The old box has already left m_boxes, so the slot this triggers does not touch it.
    if (!m_boxes.isEmpty())
        m_boxes[qMin(index, m_boxes.size() - 1)]->setChecked(true);
    requestSave();
}

void UIFoldablePenBoxGroup::removeButton(UIFoldablePenBox *box, UIPenButton *button)
{
    if (button->brush()->isBuiltIn()) {
        ask("内置画笔不可删除！");
        return;
    }
    if (!ask("确定要删除选中画笔吗？"))
        return;
    // The button goes with its brush, which the runtime deletes.
    const int index = box->buttons().indexOf(button);
    if (!appEngineRuntime()->removePen(button->brush())) {
        ask("删除画笔失败！");
        return;
    }
    forget(button);
    box->removeButton(button);
    // An emptied box is checked itself, and both remembered buttons are dropped, so the next
    // lookup searches the boxes afresh.
    if (box->buttons().isEmpty()) {
        box->setChecked(true);
        m_currentPenButton = nullptr;
        m_currentEraserButton = nullptr;
        requestSave();
        return;
    }
    box->buttons()[qMin(index, box->buttons().size() - 1)]->setChecked(true);
    requestSave();
}

void UIFoldablePenBoxGroup::removePen()
{
    for (UIFoldablePenBox *box : qAsConst(m_boxes)) {
        if (box->isChecked()) {
            // Leaves at once, since the removal changes the very list being walked; the same holds
            // for the button below.
            removeBox(box);
            return;
        }
        for (UIPenButton *button : box->buttons()) {
            if (button->isChecked()) {
                removeButton(box, button);
                return;
            }
        }
    }
}

void UIFoldablePenBoxGroup::exportPen()
{
    QList<EngineBrush *> brushes;
    // A checked box exports all its brushes, and an empty one leads to the message below.
    // Otherwise the current brush is taken, which may be a fallback that this call checks.
    if (m_checkedBox) {
        for (UIPenButton *button : m_checkedBox->buttons())
            brushes.append(button->brush());
    } else if (UIPenButton *button = currentButton(true)) {
        brushes.append(button->brush());
    }
    if (brushes.isEmpty()) {
        ask("未选中画笔或画笔组！");
        return;
    }
    const QString path = standardDialogs::saveFileName(nullptr, "导出画笔（*.bru）", QString(), "画笔文件(*.bru)");
    if (path.isEmpty())
        return;
    if (!appEngineRuntime()->exportPens(brushes, path))
        ask("导出画笔失败！");
}

// Callers make sure that box is not null. The new buttons are connected before the single relayout
// shows them.
void UIFoldablePenBoxGroup::importInto(UIFoldablePenBox *box, const QString &path)
{
    const QList<EngineBrush *> brushes = appEngineRuntime()->importPens(path, box->id());
    if (brushes.isEmpty()) {
        // A damaged or foreign file: the library refused it and nothing was added.
        ask("导入画笔失败，画笔文件已损坏或无法识别！");
        return;
    }
    for (EngineBrush *brush : brushes)
        connectButton(box->addButton(brush));
    box->relayout();
    requestSave();
}

void UIFoldablePenBoxGroup::importPen()
{
    UIFoldablePenBox *box = targetBox();
    if (!box) {
        ask("请先创建画笔组！");
        return;
    }
    const QString path = standardDialogs::openFileName(nullptr, "导入画笔（*.bru）", "画笔文件(*.bru)");
    if (!path.isEmpty())
        importInto(box, path);
}

void UIFoldablePenBoxGroup::importPenFromFile(const QString &path)
{
    UIFoldablePenBox *box = targetBox();
    if (!box) {
        ask("请先创建画笔组！");
        return;
    }
    // The file arrives through a signal, without the user having picked a target here, so the box
    // is named and can be declined.
    if (ask(QString("导入画笔到画笔组《%1》?").arg(box->name()), true))
        importInto(box, path);
}

void UIFoldablePenBoxGroup::exportPenSetting()
{
    BrushPkgManager::instance()->exportPenSetting();
}
