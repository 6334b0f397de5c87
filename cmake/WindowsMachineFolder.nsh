; The machine's setting folder, %PROGRAMDATA%\elexs, made by the installer the administrators'
; alone: its ports and record files set every user's ports and record, and %PROGRAMDATA% lets
; every user make files and folders in it, so a folder left as Windows makes it would let any
; user point another's COM4 elsewhere. The library skips a machine's file any ordinary user may
; change (elexs/windows/machine_trust.c); this is what makes the folder one it takes.
;
; With Windows' own icacls, through nsExec (Debian's nsis has no AccessControl plug-in): owned by
; the Administrators, full control for them and SYSTEM, read for Users, nothing inherited from
; %PROGRAMDATA%; the files already there inherit that alone. The same lines the library's message
; gives a technician. The uninstaller leaves the folder and its files: they are the machine's
; settings, not the program's. The user's own install (/CurrentUser) leaves it alone: it has no
; right to change it, and needs none.

!macro VELORIN_MACHINE_SETTING_FOLDER
  Push $0
  Push $1
  ReadEnvStr $0 PROGRAMDATA
  ${If} $0 != ""
  ${AndIf} $VelorinForEveryUser = 1
    CreateDirectory "$0\elexs"
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$0\elexs" /setowner *S-1-5-32-544 /T /C /Q'
    Pop $1
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$0\elexs" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /Q'
    Pop $1
    ${If} $1 != 0
      DetailPrint "$0\elexs could not be made the administrators' alone (icacls: $1); until it is, Velorin skips its ports and record files"
    ${Else}
      nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$0\elexs\*" /reset /T /C /Q'
      Pop $1
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
!macroend
