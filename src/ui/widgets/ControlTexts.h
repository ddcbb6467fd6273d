#pragma once
// A panel's controls in the window's language. The stored captions, items and hints
// are the Chinese ones; in English each control named in the text catalogue gets its
// English caption, items and hint. Each panel applies its own controls' texts.

#include <QWidget>

#include <cstdint>
#include <initializer_list>

// The English texts of `controls` and of every control under them (a group's
// children included); nothing in Chinese (lanNum 0), which keeps the stored texts.
void ApplyControlTexts(std::initializer_list<QWidget *> controls, int32_t lanNum);
