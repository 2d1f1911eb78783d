// Permission words shared by the Apple apps panel and the approval card: an app's permission state,
// and the one app an approval may be always allowed for.

export interface AppPermissionRecord {
  status?: string;
  on?: boolean;
}

export type AppPermissionState = 'needs_permission' | 'on' | 'off';

export const APP_PERMISSION_LINES: Record<AppPermissionState | 'on_use', string> = {
  needs_permission: 'Needs permission in the Privacy & Security settings',
  off: 'Off',
  on_use: 'On — asked the first time Korvi uses it',
  on: 'On',
};

export function appPermissionState(a: AppPermissionRecord): AppPermissionState {
  if (a.status === 'denied' || a.status === 'restricted') return 'needs_permission';
  return a.on ? 'on' : 'off';
}

export function appPermissionLine(a: AppPermissionRecord): string {
  const state = appPermissionState(a);
  return APP_PERMISSION_LINES[state === 'on' && a.status === 'on_use' ? 'on_use' : state];
}

export interface ComputerApproval {
  tool?: string;
  payload?: { tool?: unknown; details?: unknown } | null;
}

/** The approval is for using an app on this computer; its tool is named on the record or in its payload. */
export function isComputerControlApproval(a: ComputerApproval): boolean {
  return (a.payload?.tool ?? a.tool) === 'computer_control';
}

/** The app "Always allow" would let Korvi use without asking again, or null when it offers none. */
export function alwaysAllowApp(a: ComputerApproval): string | null {
  if (!isComputerControlApproval(a)) return null;
  const details = a.payload?.details;
  const app = details && typeof details === 'object' ? (details as Record<string, unknown>)._always_app : null;
  return typeof app === 'string' && app ? app : null;
}
