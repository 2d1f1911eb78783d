// Texts of the sections the settings dialog holds itself that speak about the desktop Korvi runs on,
// kept together so another desktop's words can replace them in one place.

export const APP_TEXT = {
  appearanceNote: "Switches the whole app at once, including the window's title bar. Korvi remembers it on this computer.",
  keepLegend: 'Keep Korvi running in the tray',
  keepNote: 'When on, closing the window hides Korvi to a tray icon instead of quitting, so scheduled tasks keep running. Quit from the tray icon.',
  loginNote: "Starts Korvi (hidden in the tray if that's on) when you log in to this computer. It appears in your desktop's startup apps.",
  loginOn: 'Saved. Korvi now opens when you log in to this computer.',
  loginNotKept: "Your desktop didn't keep that change. Check its startup apps settings.",
  loginRefused: "Your desktop didn't allow that: ",
  notificationsNote:
    "A desktop notification when something Korvi made is ready, didn't finish, or needs your OK — not for the chat you're already looking at. Clicking one and coming back to Korvi opens that chat.",
  notificationsOn: "Saved. Your desktop will show Korvi's notifications.",
  notificationsOff: "Your desktop has notifications for Korvi turned off. Turn them on in its notification settings for Korvi Control.",
} as const;
