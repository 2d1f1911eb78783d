// A sound server of the test's own for the real window: the microphone hears whatever is played
// into the "voice" speaker, while the app's own sound goes to a separate default speaker (as with
// headphones), so Korvi never hears himself.

import { type ChildProcess, execFile, spawn } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { until } from './harness';

const run = promisify(execFile);
const VOICE = 'korvi_voice';

export interface SoundServer {
  /** What a program needs in its environment to use this server. */
  env: Record<string, string>;
  /** Plays a WAV into the speaker the microphone hears, and waits for it to finish. */
  play(wav: string): Promise<void>;
  /** A sentence spoken by espeak-ng with a pause before and after it, as a WAV in the server's directory. */
  speak(text: string): Promise<string>;
  stop(): Promise<void>;
}

export type SoundStart = { server: SoundServer } | { failed: string };

/** Starts pulseaudio with null speakers and a remapped source as the default microphone. */
export async function startSoundServer(): Promise<SoundStart> {
  const dir = mkdtempSync(join(tmpdir(), 'korvi-sound-'));
  const socket = join(dir, 'native');
  const env = {
    PULSE_SERVER: `unix:${socket}`,
    XDG_RUNTIME_DIR: dir,
    PULSE_RUNTIME_PATH: join(dir, 'pulse'),
    PULSE_STATE_PATH: join(dir, 'state'),
    PULSE_COOKIE: join(dir, 'cookie'),
  };
  const withEnv = { env: { ...process.env, ...env } };
  const logPath = join(dir, 'pulseaudio.log');
  const log = openSync(logPath, 'a');
  // The server dies with this process even if it is killed before it can clean up.
  const child: ChildProcess = spawn(
    'setpriv',
    [
      '--pdeathsig=KILL',
      'pulseaudio',
      '--daemonize=no',
      '--exit-idle-time=-1',
      '-n',
      '--disallow-exit',
      '--use-pid-file=no',
      '--log-target=stderr',
      `--load=module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      `--load=module-null-sink sink_name=korvi_headphones`,
      `--load=module-null-sink sink_name=${VOICE}`,
      `--load=module-remap-source master=${VOICE}.monitor source_name=korvi_mic`,
    ],
    { ...withEnv, stdio: ['ignore', log, log] },
  );
  closeSync(log);
  let spawnError = '';
  child.once('error', (err) => (spawnError = err.message));
  const exited = () => child.exitCode !== null || child.signalCode !== null || spawnError !== '';

  const stop = async () => {
    if (!exited()) {
      const gone = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      const t = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await gone;
      clearTimeout(t);
    }
    rmSync(dir, { recursive: true, force: true });
  };

  try {
    await until('pulseaudio to answer', async () => {
      if (exited()) throw new Error('pulseaudio exited');
      return (await run('pactl', ['info'], withEnv).then(() => true, () => false)) || undefined;
    });
    await run('pactl', ['set-default-sink', 'korvi_headphones'], withEnv);
    await run('pactl', ['set-default-source', 'korvi_mic'], withEnv);
  } catch (err) {
    const why = `${String(err)} ${spawnError}\n${readFileSync(logPath, 'utf8')}`;
    await stop();
    return { failed: why };
  }

  return {
    server: {
      env,
      play: async (wav) => void (await run('paplay', ['-d', VOICE, wav], withEnv)),
      speak: async (text) => {
        const wav = join(dir, `spoken-${Date.now()}.wav`);
        await run('espeak-ng', ['-v', 'en-us', '-s', '170', '-m', '-w', wav, `<speak><break time="800ms"/>${text}<break time="800ms"/></speak>`]);
        return wav;
      },
      stop,
    },
  };
}
