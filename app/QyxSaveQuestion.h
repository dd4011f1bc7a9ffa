#pragma once

#include "widgets/FramelessDialog.h"

/// Asks whether the changes of the work that is being closed are to be kept: 保存, 不保存 or 取消.
class QyxSaveQuestion : public FramelessDialog
{
    Q_OBJECT

public:
    /// What exec() returns; closing the box counts as Cancel.
    enum Answer { Cancel = 0, Save = 1, Discard = 2 };

    explicit QyxSaveQuestion(const QString &title, QWidget *parent = nullptr);
};
