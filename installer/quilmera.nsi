; Quilmera-Setup.exe: installs Quilmera.exe under Program Files (the folder is
; the user's choice), offers the setup dialog at the end, and adds the entry
; of Add/Remove Programs. Its uninstaller first has Quilmera take its types
; out of Navigator's list (Quilmera.exe -uninstall) and removes the files
; only when that succeeded.
;   makensis -DPROGRAM=<absolute path of Quilmera.exe> -DOUTFILE=<absolute path> [-DTARGET=amd64-unicode] quilmera.nsi
; TARGET is x86-ansi unless told: the 32-bit installer runs on Windows 95 and
; NT 4.0; scripts/installer.sh also builds an amd64 one around the 64-bit
; program for the tests, the same script on a 64-bit-only Wine.

!ifndef TARGET
  !define TARGET x86-ansi
!endif
Target ${TARGET}

; The version is the one of the program's version resource.
!searchparse /file "../resources/version_info.h" \
  `#define QUILMERA_VERSION_TEXT "` VERSION `"`
!searchparse /file "../resources/version_info.h" \
  `#define QUILMERA_COMPANY_NAME "` PUBLISHER `"`
!searchparse /file "../resources/version_info.h" \
  `#define QUILMERA_FILE_DESCRIPTION "` DESCRIPTION `"`

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quilmera"

!include "MUI2.nsh"
!include "LogicLib.nsh"

Name "Quilmera ${VERSION}"
Caption "Quilmera ${VERSION} Setup"
OutFile "${OUTFILE}"
!if "${TARGET}" == "amd64-unicode"
  InstallDir "$PROGRAMFILES64\Quilmera"
!else
  InstallDir "$PROGRAMFILES\Quilmera"
!endif
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Quilmera"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${DESCRIPTION} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"

!define MUI_ICON "../resources/quilmera.ico"
!define MUI_UNICON "../resources/quilmera.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Quilmera.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Quilmera's setup now"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Quilmera"
  SetOutPath "$INSTDIR"
  File "/oname=Quilmera.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${DESCRIPTION} (Quilmera)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Quilmera.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    Abort "Setup could not write the uninstall entry under HKEY_LOCAL_MACHINE."
  ${EndIf}
SectionEnd

Section "Uninstall"
  ; Navigator's list first: while it names Quilmera, Quilmera stays.
  ClearErrors
  ExecWait '"$INSTDIR\Quilmera.exe" -uninstall' $0
  ${If} ${Errors}
    StrCpy $0 "it could not be started"
  ${EndIf}
  ${If} $0 != 0
    DetailPrint "Quilmera.exe -uninstall failed: $0"
    MessageBox MB_OK|MB_ICONSTOP "Quilmera could not take its file types out of Navigator's list ($0).$\r$\n$\r$\nNothing was removed: Quilmera stays installed and registered." /SD IDOK
    SetErrorLevel 2
    Abort "Quilmera could not take its file types out of Navigator's list."
  ${EndIf}
  Delete "$INSTDIR\Quilmera.exe"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only when empty: what else the user keeps there stays.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
