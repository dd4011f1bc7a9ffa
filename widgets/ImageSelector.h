#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

/// A 50 x 50 picker for one picture file: an add button, and once chosen the picture with a remove button.
class ImageSelector : public QWidget
{
    Q_OBJECT

public:
    explicit ImageSelector(QWidget *parent = nullptr);

    /// Empty while none is chosen.
    QString imagePath() const { return m_path; }

signals:
    void imageChanged(const QString &path);

protected:
    /// Asks the user for a picture file; empty when cancelled.
    virtual QString askForFile();
    void resizeEvent(QResizeEvent *event) override;

private:
    void onAdd();
    void onRemove();
    void showState();

    QString m_path;
    QPushButton *m_add;
    QLabel *m_picture;
    QPushButton *m_remove;
};
