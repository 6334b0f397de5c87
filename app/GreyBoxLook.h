#pragma once

class QCheckBox;

// Gives a COM box the look the Linux program's grey (indeterminate) box has: a grey square inside
// the box, which tells the operator at a glance that start-up fell back to COM3. One file per
// system beneath: posix/GreyBoxLook.cpp leaves the style's own drawing, which is that look;
// windows/GreyBoxLook.cpp draws it over the Windows style, whose indeterminate box is a dash
// that reads as "off".
void giveGreyBoxLook(QCheckBox &box);
