/* How a technician on Windows saves a setting file as UTF-8, for the message that refuses one in
 * another encoding (setting_text.c): in the editor they have, or from Windows PowerShell 5, whose
 * own default is UTF-16. */
#ifndef ELEXS_TEXT_ADVICE_H
#define ELEXS_TEXT_ADVICE_H

#define ELEXS_SAVE_AS_UTF8_ADVICE \
    "(in Notepad: Save as, Encoding UTF-8; in PowerShell: Out-File -Encoding utf8)"

#endif
