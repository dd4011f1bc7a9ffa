#pragma once

#include "widgets/CustomWidget.h"

#include <QVector>

class QGridLayout;

/// The user's albums ("我的画集") in two columns; the user checks or unchecks one with a press. The form keeps at
/// most one album and does the unchecking of the others itself.
class UIAlbums : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIAlbums(QWidget *parent = nullptr);

    void addAlbum(int id, const QString &name, const QString &coverUrl);
    /// Sets the first album with the id without reporting it; nothing when none has it.
    void setChecked(int id, bool checked);
    /// The name of the first album with the id; empty when none has it.
    QString albumName(int id) const;

signals:
    /// The user pressed an album: its new state and its id.
    void albumChecked(bool checked, int id);

private:
    CustomWidget *createAlbumItem(const QString &name, const QString &coverUrl);
    CustomWidget *itemOf(int id) const;

    QGridLayout *albumGrid = nullptr;
    QVector<QWidget *> albumItems;
    /// Keeps the second column's width while only one album is shown.
    QWidget *placeholder = nullptr;
};
