; The Kemdra installer for 64-bit Windows. scripts/windows makes it:
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder of the files> -DOUTFILE=<setup.exe> kemdra.nsi
; STAGE holds the programs with their Qt libraries and plugins, kemdra.ico,
; LICENSE.txt and doc\ (the two help documents).
; Silent install and removal: setup.exe /S, and "<folder>\Uninstall.exe" /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kemdra"

Name "Kemdra ${VERSION}"
OutFile "${OUTFILE}"
Icon "${STAGE}\kemdra.ico"
UninstallIcon "${STAGE}\kemdra.ico"
InstallDir "$PROGRAMFILES64\Kemdra"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
LicenseData "${STAGE}\LICENSE.txt"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Kemdra"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Kemdra ${VERSION} installer"
VIAddVersionKey "CompanyName" "The Kemdra developers"
VIAddVersionKey "LegalCopyright" "MIT licence"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Kemdra"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\*.exe"
  File "${STAGE}\*.dll"
  File "${STAGE}\kemdra.ico"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$INSTDIR\platforms"
  File "${STAGE}\platforms\*.dll"
  SetOutPath "$INSTDIR\styles"
  File "${STAGE}\styles\*.dll"
  SetOutPath "$INSTDIR\imageformats"
  File "${STAGE}\imageformats\*.dll"
  SetOutPath "$INSTDIR\doc"
  File "${STAGE}\doc\*.*"

  ; The working folder of the shortcut is the work root's drive; the program
  ; finds its own files beside itself.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Kemdra.lnk" "$INSTDIR\kemdra.exe" "" "$INSTDIR\kemdra.ico" 0
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kemdra"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Kemdra developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kemdra.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Takes away what the installer put there, and nothing else: the work root
; C:\Kemdra and what the operator made in it stay.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Kemdra.lnk"
  Delete "$INSTDIR\platforms\*.dll"
  RMDir "$INSTDIR\platforms"
  Delete "$INSTDIR\styles\*.dll"
  RMDir "$INSTDIR\styles"
  Delete "$INSTDIR\imageformats\*.dll"
  RMDir "$INSTDIR\imageformats"
  Delete "$INSTDIR\doc\*.*"
  RMDir "$INSTDIR\doc"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\kemdra.ico"
  Delete "$INSTDIR\LICENSE.txt"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
