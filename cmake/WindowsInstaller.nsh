; What Velorin's installer and uninstaller do beyond CPack's NSIS script, which includes this file
; near its top (CPACK_NSIS_DEFINES, cmake/WindowsPackaging.cmake) and calls it from its hooks:
; the program's folder is never changed under a running program of it, and the uninstall entry
; has the values and types Windows' Settings reads.
;
; Windows holds the files of a running program: an upgrade or a removal that met one would stop
; half-way, leaving a folder of old and new files, or files with no uninstaller and no entry. So
; both look at the running processes first, before they touch a file. The process list, not an
; attempt to open the files for writing: a file can be held for other reasons (a virus scanner, a
; backup), Wine does not hold every file of a running program as Windows does, and the list names
; the program to close. It is read with Windows' own calls (a Toolhelp snapshot, each process's
; image path) through NSIS's System plug-in, which Debian's nsis has.

!include LogicLib.nsh
!include FileFunc.nsh

; The exit code of a run refused because a program of the folder runs: Windows Installer's code
; for "another installation is in progress", which deployment tools take as "try again later".
!define VELORIN_FOLDER_BUSY_EXIT 1618
; Where a silent run's refusal is told when it has no standard output to tell it on.
!define VELORIN_SETUP_LOG "$TEMP\Velorin-setup.log"
!define VELORIN_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${VELORIN_REGISTRY_KEY}"

!macro VELORIN_FOLDER_FUNCTIONS UN

; The path on the top of the stack as the processes' paths and the registry spell it: full, with
; long names, no backslash at its end.
Function ${UN}VelorinLongPath
  Exch $0
  Push $1
  Push $2
  GetFullPathName $0 "$0"
  System::Call 'kernel32::GetLongPathNameW(w r0, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
  ${If} $2 <> 0
    StrCpy $0 $1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; $R0: the path of a process that runs a program from $INSTDIR or a folder beneath it; empty when
; none does. This process itself does not count: an uninstaller run in place (_?=) runs from there.
; A process this one may not look at (another user's, without administrator's rights) is passed by.
Function ${UN}VelorinProgramRunningFromFolder
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  StrCpy $R0 ""
  ; The folder as the processes' paths spell it, one backslash at the end.
  Push $INSTDIR
  Call ${UN}VelorinLongPath
  Pop $5
  StrCpy $5 "$5\"
  StrLen $6 $5
  System::Call 'kernel32::GetCurrentProcessId() i .r4'
  ; TH32CS_SNAPPROCESS; PROCESSENTRY32W is 568 bytes on 64-bit Windows, th32ProcessID its third DWORD.
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r1'
  ${If} $1 P<> -1
    System::Alloc 568
    Pop $2
    System::Call '*$2(i 568)'
    System::Call 'kernel32::Process32FirstW(p r1, p r2) i .r3'
    ${DoWhile} $3 <> 0
      System::Call '*$2(i, i, i .r0)'
      ${If} $0 <> $4
        ; PROCESS_QUERY_LIMITED_INFORMATION
        System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r0) p .r0'
        ${If} $0 P<> 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p r0, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .s'
          System::Call 'kernel32::CloseHandle(p r0)'
          Pop $0
          ${If} $0 <> 0
            StrCpy $0 $3 $6
            ; StrCmp, beneath ==, ignores case, as Windows' paths do.
            ${If} $0 == $5
              StrCpy $R0 $3
              ${ExitDo}
            ${EndIf}
          ${EndIf}
        ${EndIf}
      ${EndIf}
      System::Call 'kernel32::Process32NextW(p r1, p r2) i .r3'
    ${Loop}
    System::Free $2
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Tells the line on the top of the stack where an administrator's silent run can see it: on
; standard output, when whoever started this (a script, a deployment tool) gave it one, and in
; ${VELORIN_SETUP_LOG}, a dated line.
Function ${UN}VelorinTell
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  ; STD_OUTPUT_HANDLE; a program without a console has none unless its output was sent somewhere.
  System::Call 'kernel32::GetStdHandle(i -11) p .r1'
  ${If} $1 P<> 0
  ${AndIf} $1 P<> -1
    FileWrite $1 "$0$\r$\n"
  ${EndIf}
  ${${UN}GetTime} "" "L" $2 $3 $4 $5 $6 $7 $1
  ClearErrors
  FileOpen $5 "${VELORIN_SETUP_LOG}" a
  ${IfNot} ${Errors}
    FileSeek $5 0 END
    FileWrite $5 "$4-$3-$2 $6:$7:$1 $0$\r$\n"
    FileClose $5
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Goes on only once no program of the folder runs. Interactive, it asks the user to close the one
; that runs and looks again at Retry; at Cancel, or in a silent run at once, it tells why and ends
; the run with ${VELORIN_FOLDER_BUSY_EXIT}, before anything was changed. The top of the stack:
; what the run would have done, for the words ("installed", "removed").
Function ${UN}VelorinWaitForFolderFree
  Exch $1
  Push $R0
  look_again:
  Call ${UN}VelorinProgramRunningFromFolder
  ${If} $R0 != ""
    DetailPrint "$R0 is running"
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Velorin is running: $R0.$\n$\nClose it (and every other program started from $INSTDIR), then click Retry.$\nCancel leaves the installed Velorin as it is." \
      /SD IDCANCEL IDRETRY look_again
    Push "Velorin ${VERSION}: not $1: $R0 is running; $INSTDIR is left as it was (exit code ${VELORIN_FOLDER_BUSY_EXIT})"
    Call ${UN}VelorinTell
    SetErrorLevel ${VELORIN_FOLDER_BUSY_EXIT}
    Quit
  ${EndIf}
  Pop $R0
  Pop $1
FunctionEnd

!macroend

!insertmacro VELORIN_FOLDER_FUNCTIONS ""
!insertmacro VELORIN_FOLDER_FUNCTIONS "un."

; The uninstall entry's values that CPack writes as text or leaves out, as Windows reads them:
; NoModify and NoRepair are DWORDs, EstimatedSize a DWORD of kilobytes (the size Settings shows);
; the folder, and the silent removal a deployment tool runs. In HKLM or, for the user's own
; install, HKCU (SHCTX, cmake/WindowsInstallMode.nsh).
!macro VELORIN_COMPLETE_UNINSTALL_ENTRY
  Push $0
  Push $1
  Push $2
  WriteRegStr SHCTX "${VELORIN_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${VELORIN_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${VELORIN_UNINSTALLER}.exe" /S'
  WriteRegDWORD SHCTX "${VELORIN_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${VELORIN_UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD SHCTX "${VELORIN_UNINSTALL_KEY}" "EstimatedSize" $0
  Pop $2
  Pop $1
  Pop $0
!macroend

; After a removal: CPack takes away Software\<vendor>\<key> but leaves the vendor's key, now empty.
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX "Software\${VELORIN_REGISTRY_VENDOR}"
  ; Run in place (Uninstall.exe /S _?=<folder>, to wait for its exit code), the uninstaller could
  ; not remove its own file nor so the folder: Windows does that at the next start.
  ${If} $EXEDIR == $INSTDIR
    Delete /REBOOTOK "$INSTDIR\Uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
  ${EndIf}
FunctionEnd
