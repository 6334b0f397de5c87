; Which Velorin a run installs or removes. By default the one for every user of the PC: into
; %ProgramFiles%\Velorin, the all-users Start menu, its entry in HKLM, the machine's
; %PROGRAMDATA%\elexs made the administrators' (cmake/WindowsMachineFolder.nsh). With /CurrentUser,
; one for the user alone, which needs no administrator: into the user's own programs folder
; (%LOCALAPPDATA%\Programs\Velorin), the user's Start menu, its entry in HKCU, nothing of the
; machine's. The uninstaller takes the install it belongs to, whoever runs it: the machine's when
; HKLM's record names its folder, the user's when HKCU's does. When neither does (a profile cleaner
; took the user's keys, someone deleted the entry by hand), the record it sees is another install's
; or none: it removes its folder's files and the Start menu entries whose shortcuts start them,
; says so, and leaves every entry and key as it is. Whether such a removal needs an administrator,
; the folder's own install-mode.ini tells: it goes with the files, which no registry cleaner
; touches, where the registry could only guess from the folder's place.
;
; The installer asks Windows for no rights of its own (RequestExecutionLevel user in
; cmake/NSIS.template.in), so that a user without them can install Velorin for that user alone. The machine-wide
; run of a user whose rights are not raised (an administrator under UAC, or a user who has an
; administrator's password) starts itself again through Windows' administrator prompt and ends
; with the raised run's exit code, as the prompt Windows showed at the start before.

!include LogicLib.nsh
!include FileFunc.nsh

; ERROR_ELEVATION_REQUIRED: the exit code of a machine-wide run that got no administrator's rights.
!define VELORIN_NEEDS_ADMIN_EXIT 740
; What a run started again through the prompt is given first, so that one whose rights still are
; not raised (UAC turned off for a standard user) refuses rather than asks again and again.
!define VELORIN_RAISED_OPTION "/VelorinRaised"

; 1 for the install for every user, 0 for the user's own.
Var VelorinForEveryUser
; The uninstaller's: 1 when the registry's record of the install it removes names its folder, so
; that the entry, the keys and the Start menu entries are this folder's; 0 when none names it.
Var VelorinRecordNamesFolder
; $INSTDIR's long path, taken while the folder is there (GetFullPathName needs it to be).
Var VelorinFolderLongPath

; In the installed folder, written by the installer: which install the folder is, for its
; uninstaller when no registry's record names the folder. [Install] ForEveryUser=1 or 0.
!define VELORIN_INSTALL_MODE_FILE "install-mode.ini"

!macro VELORIN_INSTALL_MODE_FUNCTIONS UN

; $R0: 1 when this process has an administrator's rights (raised, under UAC), else 0. NSIS's
; UserInfo sees the Administrators' group only in a raised process's rights.
Function ${UN}VelorinHasAdministratorRights
  Push $0
  StrCpy $R0 0
  ClearErrors
  UserInfo::GetAccountType
  Pop $0
  ${If} ${Errors}
    ; No UserInfo answer (not Windows NT): nothing is kept from anyone.
    StrCpy $R0 1
  ${ElseIf} $0 == "Admin"
  ${OrIf} $0 == "Power"
    StrCpy $R0 1
  ${EndIf}
  Pop $0
FunctionEnd

; Goes on for the machine-wide install only with an administrator's rights. Without them, the run
; is started again as administrator (Windows' prompt), waited for, and this one ends with its exit
; code; refused at the prompt, or still without them, it says why and ends with
; ${VELORIN_NEEDS_ADMIN_EXIT}. The top of the stack: what the run would have done ("installed",
; "removed"); the next: what the raised run is given after its own program's path.
Function ${UN}VelorinRaiseForEveryUser
  Exch $1
  Exch
  Exch $2
  Push $0
  Push $3
  Push $4
  Push $R0
  Call ${UN}VelorinHasAdministratorRights
  ${If} $R0 = 0
    ${${UN}GetParameters} $0
    ClearErrors
    ${${UN}GetOptions} $0 "${VELORIN_RAISED_OPTION}" $3
    ${If} ${Errors}
      ; SHELLEXECUTEINFOW on 64-bit Windows, 112 bytes: the System plug-in packs a struct's
      ; members, so the padding after nShow and dwHotKey is written out. SEE_MASK_NOCLOSEPROCESS,
      ; "runas", SW_SHOWNORMAL; hProcess at its end.
      System::Call '*(i 112, i 0x40, p $HWNDPARENT, w "runas", w "$EXEPATH", w "${VELORIN_RAISED_OPTION} $2", p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r3'
      System::Call 'shell32::ShellExecuteExW(p r3) i .r4'
      ${If} $4 <> 0
        System::Call '*$3(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r4)'
        System::Free $3
        System::Call 'kernel32::WaitForSingleObject(p r4, i -1)'
        System::Call 'kernel32::GetExitCodeProcess(p r4, *i .r0)'
        System::Call 'kernel32::CloseHandle(p r4)'
        SetErrorLevel $0
        Quit
      ${EndIf}
      System::Free $3
    ${EndIf}
    !if "${UN}" == ""
      !define /ReDef VELORIN_FOR_THE_USER_ALONE "; /CurrentUser installs it for this user alone"
    !else
      !define /ReDef VELORIN_FOR_THE_USER_ALONE ""
    !endif
    MessageBox MB_OK|MB_ICONSTOP \
      "Velorin for every user of this PC can be $1 only by an administrator: start this again as an administrator${VELORIN_FOR_THE_USER_ALONE}." \
      /SD IDOK
    Push "Velorin ${VERSION}: not $1: Velorin for every user of this PC needs an administrator${VELORIN_FOR_THE_USER_ALONE} (exit code ${VELORIN_NEEDS_ADMIN_EXIT})"
    Call ${UN}VelorinTell
    SetErrorLevel ${VELORIN_NEEDS_ADMIN_EXIT}
    Quit
  ${EndIf}
  Pop $R0
  Pop $4
  Pop $3
  Pop $0
  Pop $2
  Pop $1
FunctionEnd

!macroend

!insertmacro VELORIN_INSTALL_MODE_FUNCTIONS ""
!insertmacro VELORIN_INSTALL_MODE_FUNCTIONS "un."

; The installer's choice, from .onInit before a page shows: /CurrentUser, or every user. $INSTDIR
; becomes the mode's own folder unless /D gave one (IS_DEFAULT_INSTALLDIR, CPack's).
Function VelorinChooseInstallMode
  Push $0
  Push $1
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/CurrentUser" $1
  ${If} ${Errors}
    StrCpy $VelorinForEveryUser 1
    ; The folder /D= gave is not in the command line NSIS shows: the raised run is given it again,
    ; last, as /D= must be, or it would install into the default folder instead.
    ${If} $IS_DEFAULT_INSTALLDIR != 1
      StrCpy $0 "$0 /D=$INSTDIR"
    ${EndIf}
    Push $0
    Push installed
    Call VelorinRaiseForEveryUser
    SetShellVarContext all
  ${Else}
    StrCpy $VelorinForEveryUser 0
    SetShellVarContext current
    ${If} $IS_DEFAULT_INSTALLDIR == 1
      ; FOLDERID_UserProgramFiles, %LOCALAPPDATA%\Programs unless the user's profile moved it.
      GetKnownFolderPath $1 {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}
      ${If} $1 == ""
        StrCpy $1 "$LOCALAPPDATA\Programs"
      ${EndIf}
      StrCpy $INSTDIR "$1\${VELORIN_INSTALL_FOLDER}"
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; After the files, before the uninstall entry takes the folder's size: the mode, in the folder.
!macro VELORIN_WRITE_INSTALL_MODE
  WriteINIStr "$INSTDIR\${VELORIN_INSTALL_MODE_FILE}" Install ForEveryUser $VelorinForEveryUser
!macroend
; The uninstaller's, with the program's files, once it goes ahead (un.onInit read it).
!macro VELORIN_REMOVE_INSTALL_MODE
  Delete "$INSTDIR\${VELORIN_INSTALL_MODE_FILE}"
!macroend

; $R0: 1 when the path on the top of the stack, read from the registry, names $INSTDIR (long
; names, no backslash at the end, case ignored as Windows' paths are), else 0.
Function un.VelorinNamesThisFolder
  Exch $0
  StrCpy $R0 0
  ${If} $0 != ""
    Push $0
    Call un.VelorinLongPath
    Pop $0
    ; StrCmp, beneath ==, ignores case.
    ${If} $0 == $VelorinFolderLongPath
      StrCpy $R0 1
    ${EndIf}
  ${EndIf}
  Pop $0
FunctionEnd

; $R0: 1 when the record of the install under the root (SHCTX, as set) names $INSTDIR: the folder
; CPack keeps under Software\<vendor>\<key>, or the uninstall entry's InstallLocation (installs
; made before it was written have the first alone).
Function un.VelorinRecordNamesThisFolder
  Push $0
  ReadRegStr $0 SHCTX "Software\${VELORIN_REGISTRY_VENDOR}\${VELORIN_REGISTRY_KEY}" ""
  Push $0
  Call un.VelorinNamesThisFolder
  ${If} $R0 = 0
    ReadRegStr $0 SHCTX "${VELORIN_UNINSTALL_KEY}" "InstallLocation"
    Push $0
    Call un.VelorinNamesThisFolder
  ${EndIf}
  Pop $0
FunctionEnd

; The uninstaller's, from un.onInit: the machine's install when HKLM's record names this folder,
; the user's when HKCU's does. When none does, the folder's mode file tells which it was (without
; one, from before the file was written, it was the machine's, as every install then was); the
; machine's is removed only by an administrator.
Function un.VelorinChooseInstallMode
  Push $0
  Push $R0
  Push $INSTDIR
  Call un.VelorinLongPath
  Pop $VelorinFolderLongPath
  StrCpy $VelorinRecordNamesFolder 1
  SetShellVarContext all
  Call un.VelorinRecordNamesThisFolder
  ${If} $R0 = 1
    StrCpy $VelorinForEveryUser 1
  ${Else}
    SetShellVarContext current
    Call un.VelorinRecordNamesThisFolder
    ${If} $R0 = 1
      StrCpy $VelorinForEveryUser 0
    ${Else}
      StrCpy $VelorinRecordNamesFolder 0
      ReadINIStr $0 "$INSTDIR\${VELORIN_INSTALL_MODE_FILE}" Install ForEveryUser
      ${If} $0 == "0"
        StrCpy $VelorinForEveryUser 0
      ${Else}
        StrCpy $VelorinForEveryUser 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $VelorinForEveryUser = 1
    ; The folder went with NSIS's in-place option, which its command line no longer shows.
    ${GetParameters} $0
    Push "$0 _?=$INSTDIR"
    Push removed
    Call un.VelorinRaiseForEveryUser
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  Pop $R0
  Pop $0
FunctionEnd

; The path of the program the shortcut on the top of the stack starts, as Windows' shell reads it
; (IShellLinkW, loaded through IPersistFile); empty when it cannot be read.
Function un.VelorinShortcutTarget
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrCpy $4 ""
  ; CLSID_ShellLink, CLSCTX_INPROC_SERVER, IID_IShellLinkW.
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r3'
  ${If} $3 = 0
    ; QueryInterface for IID_IPersistFile, its Load (5th after IUnknown's 3 and GetClassID, IsDirty).
    System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r3'
    ${If} $3 = 0
      System::Call '$2->5(w r0, i 0) i .r3'
      ${If} $3 = 0
        ; IShellLinkW::GetPath, the first after IUnknown's.
        System::Call '$1->3(w .r4, i ${NSIS_MAX_STRLEN}, p 0, i 0) i .r3'
        ${If} $3 <> 0
          StrCpy $4 ""
        ${EndIf}
      ${EndIf}
      System::Call '$2->2()'
    ${EndIf}
    System::Call '$1->2()'
  ${EndIf}
  StrCpy $0 $4
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Takes away the Start menu entries in Velorin's menu folder of the shell context set that start a
; program of the folder whose long path, a backslash at its end, is on the top of the stack, and
; the menu folder once empty. A shortcut says itself whose it is; another install's starts its own.
Function un.VelorinRemoveMenuEntriesInto
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  StrLen $4 $0
  FindFirst $1 $2 "$SMPROGRAMS\${VELORIN_INSTALL_FOLDER}\*.lnk"
  ${DoWhile} $2 != ""
    Push "$SMPROGRAMS\${VELORIN_INSTALL_FOLDER}\$2"
    Call un.VelorinShortcutTarget
    Pop $3
    StrCpy $3 $3 $4
    ; StrCmp, beneath ==, ignores case.
    ${If} $3 == $0
      Delete "$SMPROGRAMS\${VELORIN_INSTALL_FOLDER}\$2"
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  RMDir "$SMPROGRAMS\${VELORIN_INSTALL_FOLDER}"
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; At the end of a removal whose folder no record named: the Start menu entries that start a
; program of the folder, the user's and every user's, go too (with no record, nothing else says
; which menu they are in); then what was removed and what was left is told.
Function un.VelorinFinishFolderAlone
  ${If} $VelorinRecordNamesFolder = 0
    SetShellVarContext current
    Push "$VelorinFolderLongPath\"
    Call un.VelorinRemoveMenuEntriesInto
    SetShellVarContext all
    Push "$VelorinFolderLongPath\"
    Call un.VelorinRemoveMenuEntriesInto
    ${If} $VelorinForEveryUser = 0
      SetShellVarContext current
    ${EndIf}
    Push "Velorin ${VERSION}: removed: the program's files in $INSTDIR and the Start menu entries that start them; no uninstall entry names that folder, so every uninstall entry and registry key is left as it was"
    Call un.VelorinTell
  ${EndIf}
FunctionEnd
