/*
 * Builds and runs a small modal dialog with a single text field for a layer's name and hands the
 * edited text back through the caller's string.
 */
#include "panels/UILayerDialog.h"

#include "widgets/CustomWidget.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

UILayerDialog::UILayerDialog(QWidget *parent)
    : FramelessDialog(parent)
{
}

bool UILayerDialog::askName(QString &name)
{
    setTitle("重命名图层", true, false);
    CustomWidget *body = CustomWidget::create();
    body->setStyleSheet("QLineEdit{  padding-left:10px;  background:rgba(255,255,255,1);  border:1px solid #CCCCCC;  "
                        "border-radius:4px;  font-family:SimSun;  font-size:12px;  font-weight:300;  "
                        "color:#222222;}QCheckBox{  font-family:SimSun;  font-size:12px;  font-weight:400;  "
                        "color:#333333;}");
    QHBoxLayout *row = UI::hbox(21, 0, 21, 0, 12, body);
    row->addWidget(new QLabel("名称"), 0, Qt::AlignCenter);
    m_field = new QLineEdit(name);
    m_field->setFixedSize(315, 26);
    row->addWidget(m_field, 0, Qt::AlignCenter);
    setBody(body);
    setButtons("确定", "取消", false, false);
    const bool accepted = exec() == QDialog::Accepted;
    // The text is written back after a cancel too, so the caller must go by the return value and
    // not by whether `name` has changed.
    name = m_field->text();
    return accepted;
}
