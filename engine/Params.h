#pragma once

#include <QMap>
#include <QObject>
#include <QString>

class QJsonObject;

/// Named numbers and texts that announce their changes, for controls to bind to. A number and a text may share a name.
class Params : public QObject
{
    Q_OBJECT

public:
    explicit Params(QObject *parent = nullptr);

    /// -1 when there is no such number.
    double getF(const QString &name, bool *ok = nullptr) const;
    /// Truncated towards zero.
    int getI(const QString &name, bool *ok = nullptr) const;
    QString getS(const QString &name, bool *ok = nullptr) const;

    void setF(const QString &name, double value);
    /// Leaves a number alone that already truncates to the value.
    void setI(const QString &name, int value);
    void setS(const QString &name, const QString &value);

    QJsonObject toJson() const;
    void fromJson(const QJsonObject &object);

    /// Takes every value of `initial`; what it lacks becomes 0 or empty here.
    void resetFrom(const Params &initial);
    /// Announces nothing.
    void clear();

signals:
    void changedF(const QString &name, double newVal, double oldVal);
    void changedS(const QString &name, const QString &newVal, const QString &oldVal);

private:
    QMap<QString, double> m_numbers;
    QMap<QString, QString> m_strings;
};
