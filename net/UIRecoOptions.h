#pragma once

#include "widgets/CustomWidget.h"

#include <QJsonObject>

class QHBoxLayout;
class QVBoxLayout;

/// The recommendation types the server offers, as exclusive choices with their competition level in stars. The
/// types are fetched when the widget is built, and the first one is chosen as soon as it arrives.
class UIRecoOptions : public CustomWidget
{
    Q_OBJECT

public:
    explicit UIRecoOptions(QWidget *parent = nullptr);

signals:
    /// A type became the chosen one: its id and its text.
    void changed(int id, const QString &text);

private:
    QHBoxLayout *createOption(int id, const QString &text, double level);
    QHBoxLayout *createStars(double level);
    static void onRecommendTypes(bool ok, QJsonObject reply, void *context);

    int currentId = 0;
    QString currentText;
    QVBoxLayout *column = nullptr;
};
