#pragma once

#include "widgets/FramelessDialog.h"

class QLineEdit;

/// Asks for a layer's new name.
class UILayerDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit UILayerDialog(QWidget *parent = nullptr);

    /// Shows `name` for editing and writes the field back into it; true when the user confirmed.
    bool askName(QString &name);

    QLineEdit *nameField() const { return m_field; }

private:
    QLineEdit *m_field = nullptr;
};
