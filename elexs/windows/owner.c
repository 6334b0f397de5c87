/* Owners by SID: an object is this user's when its owner is the token's user, or the owner the
 * token gives everything the process makes (the administrators' group, in an elevated process,
 * which owns the record files that process made). Write access by AccessCheck of the folder's
 * descriptor against the process's own token, as Windows checks an open. */
#include "owner.h"

#include <aclapi.h>

#include <stdlib.h>

/* The token's TokenUser or TokenOwner, in a new buffer (the caller frees it), or NULL. */
static void *token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind)
{
    DWORD size = 0;
    GetTokenInformation(token, kind, NULL, 0, &size);
    void *information = size > 0 ? malloc(size) : NULL;
    if (information != NULL && !GetTokenInformation(token, kind, information, size, &size)) {
        free(information);
        information = NULL;
    }
    return information;
}

static int owner_is_users(PSID owner)
{
    if (owner == NULL || !IsValidSid(owner))
        return 0;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    TOKEN_USER *user = token_information(token, TokenUser);
    TOKEN_OWNER *makes = token_information(token, TokenOwner);
    CloseHandle(token);
    const int users = (user != NULL && EqualSid(owner, user->User.Sid))
                      || (makes != NULL && EqualSid(owner, makes->Owner));
    free(user);
    free(makes);
    return users;
}

int elexs_handle_is_users(HANDLE handle)
{
    PSID owner = NULL;
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, NULL, NULL, NULL, &descriptor)
        != ERROR_SUCCESS)
        return 0;
    const int users = owner_is_users(owner);
    LocalFree(descriptor);
    return users;
}

int elexs_path_is_users(const wchar_t *path)
{
    DWORD size = 0;
    GetFileSecurityW(path, OWNER_SECURITY_INFORMATION, NULL, 0, &size);
    PSECURITY_DESCRIPTOR descriptor = size > 0 ? malloc(size) : NULL;
    if (descriptor == NULL)
        return 0;
    PSID owner = NULL;
    BOOL defaulted = FALSE;
    const int users = GetFileSecurityW(path, OWNER_SECURITY_INFORMATION, descriptor, size, &size)
                      && GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner_is_users(owner);
    free(descriptor);
    return users;
}

int elexs_handle_lets_user_add_file(HANDLE handle)
{
    PSECURITY_DESCRIPTOR descriptor = NULL;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, NULL, NULL,
                        NULL, NULL, &descriptor)
        != ERROR_SUCCESS)
        return 0;
    /* AccessCheck wants an impersonation token: the process's own, duplicated. */
    HANDLE token = NULL, impersonation = NULL;
    int allowed = 0;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token)
        && DuplicateToken(token, SecurityImpersonation, &impersonation)) {
        GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
        DWORD wanted = FILE_ADD_FILE;
        MapGenericMask(&wanted, &mapping);
        PRIVILEGE_SET privileges;
        DWORD privileges_size = sizeof privileges;
        DWORD granted = 0;
        BOOL status = FALSE;
        allowed = AccessCheck(descriptor, impersonation, wanted, &mapping, &privileges, &privileges_size, &granted,
                              &status)
                  && status;
    }
    if (impersonation != NULL)
        CloseHandle(impersonation);
    if (token != NULL)
        CloseHandle(token);
    LocalFree(descriptor);
    return allowed;
}
