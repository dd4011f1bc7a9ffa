#pragma once

#include "widgets/FramelessDialog.h"

/// The message box of every notice and question: exec() gives 1 for "确定", 0 when cancelled or closed.
class QyxMessageBox : public FramelessDialog
{
    Q_OBJECT

public:
    explicit QyxMessageBox(const QString &text, const QString &title = "提示", bool withCancel = false);
};
