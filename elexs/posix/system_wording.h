/* How a technician on Linux saves a setting file as UTF-8, for the message that refuses one in
 * another encoding (setting_text.c). */
#ifndef ELEXS_TEXT_ADVICE_H
#define ELEXS_TEXT_ADVICE_H

#define ELEXS_SAVE_AS_UTF8_ADVICE "(the editor's encoding setting, or iconv -t UTF-8)"

#endif
