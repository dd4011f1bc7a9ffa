#pragma once

#include "widgets/CustomMenu.h"

class FlowLayout;
class UIPenShapeItem;

/// The drop-down picker of the brush's shape pictures or of its texture pictures: the built-in pictures in a grid and,
/// for shapes, a button that takes a picture file of the user's. Choosing inside keeps it open.
class UIPenShape : public CustomMenu
{
    Q_OBJECT

public:
    static constexpr int BuiltInCount = 20;

    UIPenShape(bool shapes, QWidget *parent = nullptr);

    /// The built-in picture `number` (1 to 20) of the shapes or of the textures.
    static QString builtInPath(bool shapes, int number);
    /// Empty for shapes and out of range.
    static QString textureCaption(int number);

    QList<UIPenShapeItem *> items() const;
    UIPenShapeItem *currentItem() const { return m_currentItem; }

signals:
    void checked(const QString &path, bool builtIn);

public slots:
    void onOneItemChecked(UIPenShapeItem *item);
    void onAddShape();

private:
    QWidget *buildPage(bool shapes);

    UIPenShapeItem *m_currentItem = nullptr;
    FlowLayout *m_shapeFlow = nullptr;
    QWidget *m_page = nullptr;
};
