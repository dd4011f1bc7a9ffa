/*
 * Holds plain values without behaviour; every number starts at 0 and every flag at false, so a
 * field that is never assigned still reads as a defined value.
 */
#pragma once

#include <QString>

/// One brush as a package's settings file describes it; each member stands for the Brush field of the same name.
struct BrushEntry
{
    QString id;
    QString pkgId;
    QString name;
    QString iconPath;
    // A reference in the form that resolveBrushImage() reads, not a full path: its prefix picks
    // the folder. The same goes for maskTexPath.
    QString texPath;
    QString maskTexPath;
    QString previewImg;

    float width = 0;
    float smallWidth = 0;
    float dynamicWidth = 0;
    float minWidth = 0;
    float maxWidth = 0;
    float alpha = 0;
    float smallAlpha = 0;
    float dynamicAlpha = 0;
    float spacing = 0;
    float dynamicSpa = 0;
    float rotation = 0;
    float dynamicRot = 0;
    float roundness = 0;
    float hardness = 0;
    float texScale = 0;
    float brushFlow = 0;
    float smallBrushFlow = 0;
    float dynamicBrushFlow = 0;
    float hollowVal = 0;
    float smallWidthPercent = 0;
    float smallBrushFlowPercent = 0;

    // Signed, so a 32-bit colour with its top bit set reads as negative: 0xFFFFFFFF is -1.
    int color = 0;
    int contrast = 0;
    int depth = 0;
    int ver = 0;

    bool isVisible = false;
    bool rotFlowFinger = false;
    bool useTex = false;
    bool reverseTex = false;
    bool useTexOffset = false;
    bool useShape = false;
    bool reverseShape = false;
    bool eraser = false;
    bool supportPressure = false;
    bool shapeColor = false;
    bool pixelPen = false;
    bool buildIn = false;
    bool square = false;
    bool rgbToAlpha = false;
    bool speedPress = false;
    bool transmit = false;
    bool pressReverse = false;
    bool pressUsePercent = false;
};
