// A horizontal level bar from −70 dB (empty) to −6 dB (full), shared by the calibration run and
// the microphone check.

import { meterFill } from '../settings';

export const METER_MIN_DB = -70;
export const METER_MAX_DB = -6;

export function LevelMeter({ db, label }: { db: number | null; label: string }) {
  const fill = db === null ? 0 : meterFill(db);
  const now = db === null ? undefined : Math.round(Math.min(METER_MAX_DB, Math.max(METER_MIN_DB, db)));
  return (
    <div className="level-meter" role="meter" aria-label={label} aria-valuemin={METER_MIN_DB} aria-valuemax={METER_MAX_DB} aria-valuenow={now}>
      <span className="level-meter-fill" style={{ width: `${(fill * 100).toFixed(1)}%` }} />
    </div>
  );
}
