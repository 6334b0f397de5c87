/*
 * Does nothing to the box, whose current style goes on drawing every state.
 */
#include "GreyBoxLook.h"

void giveGreyBoxLook(QCheckBox &)
{
}
