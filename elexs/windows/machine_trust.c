/* Who may change a machine's file or folder on Windows, from its security descriptor: its owner
 * may always rewrite its rights, and an allowing entry of its DACL (one that applies to it, not
 * only to what is made in it) gives what it names. Deny entries are not weighed: a file that
 * needs one to be safe is one a slip in their order makes unsafe. */
#include "files.h"
#include "machine_file.h"
#include "machine_trust.h"
#include "settings.h"
#include "text.h"
#include "wide_path.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <stdlib.h>
#include <string.h>

static const char machine_folder_advice[] =
    "the installer makes the folder %PROGRAMDATA%\\elexs the administrators' alone, or type in a Command Prompt "
    "run as administrator: icacls \"%PROGRAMDATA%\\elexs\" /setowner *S-1-5-32-544 /T && icacls "
    "\"%PROGRAMDATA%\\elexs\" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F "
    "*S-1-5-32-545:(OI)(CI)RX && icacls \"%PROGRAMDATA%\\elexs\\*\" /reset";

static const char changeable[] = "any user of this PC may change it";
static const char not_administrators[] = "it belongs to a user, not to the administrators";

/* What lets the holder change the object, or put another in its place. */
static const DWORD changing_rights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC
                                     | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

static int is_ordinary_user(PSID sid)
{
    return IsWellKnownSid(sid, WinBuiltinUsersSid) || IsWellKnownSid(sid, WinAuthenticatedUserSid)
           || IsWellKnownSid(sid, WinWorldSid) || IsWellKnownSid(sid, WinInteractiveSid);
}

static int is_trusted_installer(PSID sid)
{
    PSID installer = NULL;
    if (!ConvertStringSidToSidW(L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer))
        return 0;
    const int same = EqualSid(sid, installer);
    LocalFree(installer);
    return same;
}

int elexs_runs_as_administrator(void)
{
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, NULL, administrators, &size)
           && CheckTokenMembership(NULL, administrators, &member) && member;
}

/* This process's own user, when it is an administrator now: what it owns, it could change in any
 * case. */
static int is_this_administrator(PSID sid)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, NULL, 0, &size);
    TOKEN_USER *user = size > 0 ? malloc(size) : NULL;
    const int own = user != NULL && GetTokenInformation(token, TokenUser, user, size, &size)
                    && EqualSid(sid, user->User.Sid);
    free(user);
    CloseHandle(token);
    return own && elexs_runs_as_administrator();
}

static int owner_is_machines(PSID owner)
{
    return owner != NULL && IsValidSid(owner)
           && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) || IsWellKnownSid(owner, WinLocalSystemSid)
               || is_trusted_installer(owner) || is_this_administrator(owner));
}

static int users_may_change(const ACL *dacl)
{
    if (dacl == NULL)
        return 1; /* no DACL: everyone may do everything */
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER *header = NULL;
        if (!GetAce((PACL)dacl, i, (void **)&header) || header->AceType != ACCESS_ALLOWED_ACE_TYPE
            || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        const ACCESS_ALLOWED_ACE *entry = (const ACCESS_ALLOWED_ACE *)header;
        if ((entry->Mask & changing_rights) && is_ordinary_user((PSID)&entry->SidStart))
            return 1;
    }
    return 0;
}

/* Why an ordinary user may change the file or folder at path; NULL when none may, or when
 * nothing is there. */
static const char *ordinary_users_may_change(const char *path)
{
    wchar_t wide[MAX_PATH * 2];
    if (elexs_wide_path(path, wide, sizeof wide / sizeof wide[0]) != 0)
        return NULL; /* no such file can be there to be read */
    if (GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES)
        return NULL;
    PSID owner = NULL;
    PACL dacl = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (GetNamedSecurityInfoW(wide, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              NULL, &dacl, NULL, &descriptor)
        != ERROR_SUCCESS)
        return "who may change it cannot be read";
    const char *why = users_may_change(dacl) ? changeable : !owner_is_machines(owner) ? not_administrators : NULL;
    LocalFree(descriptor);
    return why;
}

/* Judged by path, then read: the installer's folder lets only the administrators put another
 * file in its place between the two. */
int elexs_read_machine_bytes(const char *folder, const char *name, size_t limit, char **text, size_t *size,
                             char *why, size_t why_capacity)
{
    *text = NULL;
    *size = 0;
    char file[ELEXS_PATH_CAPACITY];
    const size_t length = strlen(folder);
    const int ends_in_separator = length > 0 && folder[length - 1] == elexs_separator[0];
    elexs_put_path(file, sizeof file, "%s%s%s", folder, ends_in_separator ? "" : elexs_separator, name);
    const char *changeable_by = ordinary_users_may_change(file);
    if (changeable_by == NULL)
        changeable_by = ordinary_users_may_change(folder);
    if (changeable_by != NULL) {
        elexs_put_path(why, why_capacity, "%s", changeable_by);
        return ELEXS_MACHINE_FILE_SKIPPED;
    }
    return elexs_read_regular_file(file, limit, text, size);
}

void elexs_machine_file_advice(const char *file, const char *folder, char *text, size_t capacity)
{
    (void)file;
    (void)folder;
    elexs_put_path(text, capacity, "%s", machine_folder_advice);
}
