/* Where a ports file reads differently on each system, and the words its messages use there: a
 * Linux technician maps a port to a device path, a Windows one to another Windows port, and on
 * Windows a port's name is the same whatever its case (com4 is COM4), as Windows itself takes
 * it. One definition per system, in posix/ and windows/setting_words.c. */
#ifndef ELEXS_SETTING_WORDS_H
#define ELEXS_SETTING_WORDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 where a ports file's port name may come in any case (Windows), 0 where only COM counts. */
extern const int elexs_port_name_any_case;

/* 1 where a message shows a path as it is typed (Windows: C:\Users\Anna Maria\ports),
 * 0 where every blank and backslash is escaped (elexs_show_path, text.h). */
extern const int elexs_paths_shown_as_typed;

/* A line that maps no port: the line's form with an example. */
extern const char elexs_ports_not_a_mapping_text[];
/* "COM" with no port's number: the names there are. */
extern const char elexs_ports_bad_number_text[];
/* A mapping with nothing after its name. */
extern const char elexs_ports_no_device_text[];
/* A mapping with more after its device than the word echo. */
extern const char elexs_ports_extra_field_text[];

#ifdef __cplusplus
}
#endif

#endif
