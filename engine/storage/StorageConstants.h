/*
 * Holds compile-time names and numbers of the document format, defined once for the whole program.
 */
#pragma once

inline constexpr char DocumentExtension[] = ".qyx";
inline constexpr char BrushFileExtension[] = ".bru";

inline constexpr char DocumentMagic[] = "8E9E23DF";
inline constexpr int DocumentVersion = 34;
inline constexpr int DocumentHeaderSize = 200;

inline constexpr char Lz4BlockFileMagic[] = "qyx";
