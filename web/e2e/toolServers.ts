// Two small servers on this computer for a chat that uses a tool: an AI service speaking the
// chat-completions stream, which asks for the tool "echo" and then answers with what the tool
// said, and an MCP server (JSON answers over HTTP) that offers "echo". Nothing leaves the machine.

import { type IncomingMessage, type Server, type ServerResponse, createServer } from 'node:http';

interface Message {
  role: string;
  content?: string | null;
}

function readJson(req: IncomingMessage): Promise<Record<string, unknown>> {
  return new Promise((done) => {
    let text = '';
    req.on('data', (c: Buffer) => (text += c.toString()));
    req.on('end', () => {
      try {
        done(JSON.parse(text) as Record<string, unknown>);
      } catch {
        done({});
      }
    });
  });
}

function listen(handle: (req: IncomingMessage, res: ServerResponse) => void): Promise<{ server: Server; url: string }> {
  const server = createServer(handle);
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${(server.address() as { port: number }).port}` })),
  );
}

const chunk = (delta: Record<string, unknown>, finish: string | null = null) =>
  `data: ${JSON.stringify({ id: 'c1', choices: [{ index: 0, delta, finish_reason: finish }] })}\n\n`;

export async function startToolServers(): Promise<{ aiUrl: string; mcpUrl: string; close(): void }> {
  const ai = await listen((req, res) => {
    void readJson(req).then((body) => {
      const messages = (body.messages ?? []) as Message[];
      const last = messages[messages.length - 1];
      res.writeHead(200, { 'Content-Type': 'text/event-stream' });
      if (last?.role === 'tool') {
        res.write(chunk({ content: `The tool answered “${String(last.content)}”.` }, 'stop'));
      } else {
        const call = { index: 0, id: 'call-echo', type: 'function', function: { name: 'echo', arguments: '{"text":"from the page"}' } };
        res.write(chunk({ tool_calls: [call] }));
        res.write(chunk({}, 'tool_calls'));
      }
      res.end('data: [DONE]\n\n');
    });
  });
  const mcp = await listen((req, res) => {
    void readJson(req).then((m) => {
      if (m.id === undefined) return void res.writeHead(202).end();
      const params = (m.params ?? {}) as { name?: string; arguments?: { text?: string } };
      const result =
        m.method === 'initialize'
          ? { protocolVersion: '2025-06-18', capabilities: { tools: {} }, serverInfo: { name: 'e2e', version: '1' } }
          : m.method === 'tools/list'
            ? { tools: [{ name: 'echo', description: 'Says back what it was given.', inputSchema: { type: 'object', properties: { text: { type: 'string' } } } }] }
            : { content: [{ type: 'text', text: `echo: ${params.arguments?.text ?? ''}` }] };
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ jsonrpc: '2.0', id: m.id, result }));
    });
  });
  return {
    aiUrl: ai.url,
    mcpUrl: `${mcp.url}/mcp`,
    close: () => {
      ai.server.close();
      mcp.server.close();
    },
  };
}
