function lines = access_log(n, mixed)
  % N lines of a web service's access log, one JSON object a line (a cell
  % of texts), the same for the same N: the time (ISO 8601, ms), client
  % address, method, path, status, latency_ms (3 decimals), bytes, user
  % agent, request id, and the user, null for anonymous calls and now and
  % then an object. Every record has these keys in this order unless MIXED
  % is true: then the server errors carry one more key, an error object,
  % and one record in 200, from an older release of the service, starts
  % with its request id; varkel gives a cell of such records, a struct
  % array of like ones.
  rand('twister', 2024);
  randn('twister', 2024);
  ms = round(9 * 3600e3 + cumsum(rand(1, n) * 200));  % 0.1 s apart on average
  time = records('2024-05-14T%02d:%02d:%06.3fZ', num2cell([floor(ms / 3600e3); mod(floor(ms / 60e3), 60); ...
                                                        mod(ms, 60e3) / 1e3]));
  host = floor(rand(3, n) .* [4; 256; 250]) + [1; 0; 2];
  addr = records('10.%d.%d.%d', num2cell(host));
  % GET 80 %, POST 12 %, PUT 4 %, DELETE 2 %, PATCH 2 %.
  method = pick({'GET', 'POST', 'PUT', 'DELETE', 'PATCH'}, [0.8 0.12 0.04 0.02 0.02], n);
  id = floor(rand(1, n) .^ 2 * 90000) + 1000;  % a few users and items are the busiest
  routes = {'/api/v1/users/%d', '/api/v1/users/%d/orders', '/api/v1/orders/%d', '/api/v1/products?page=%d', ...
            '/api/v1/search?q=item%d&limit=20', '/static/js/app.%x.js', '/health%.0s'};
  route = pick(num2cell(1:numel(routes)), [0.2 0.15 0.2 0.15 0.1 0.15 0.05], n);
  method([route{:}] >= 6) = {'GET'};  % static files and the health check
  path = cell(1, n);
  for r = 1:numel(routes)
    at = [route{:}] == r;
    path(at) = records(routes{r}, num2cell(id(at) * (1 + 99 * (r == 6))));
  end
  status = [pick({200, 304, 404, 401, 500, 502, 503}, [0.88 0.04 0.04 0.01 0.01 0.01 0.01], n){:}];
  status(status == 200 & strcmp(method, 'POST')) = 201;
  status(status == 200 & strcmp(method, 'DELETE')) = 204;
  latency = exp(randn(1, n) * 0.9 + 3);
  bytes = round(exp(randn(1, n) * 1.2 + 7)) .* (status ~= 204 & status ~= 304);
  webkit = 'AppleWebKit/537.36 (KHTML, like Gecko)';
  safari = 'AppleWebKit/605.1.15 (KHTML, like Gecko)';
  agent = pick({['Mozilla/5.0 (Windows NT 10.0; Win64; x64) ' webkit ' Chrome/124.0.0.0 Safari/537.36'], ...
                ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4_1) ' safari ' Version/17.4.1 Safari/605.1.15'], ...
                'Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0', ...
                ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) ' safari ' Mobile/15E148'], ...
                'okhttp/4.12.0', 'python-requests/2.31.0', 'curl/8.5.0'}, [0.35 0.15 0.1 0.2 0.1 0.07 0.03], n);
  agent(strcmp(path, '/health')) = {'kube-probe/1.29'};
  request = records('%08x%08x', num2cell(floor(rand(2, n) * 2^32)));
  user = repmat({'null'}, 1, n);
  known = rand(1, n) < 0.4;
  user(known) = records('{"id":%d,"plan":"%s"}', [num2cell(floor(rand(1, nnz(known)) * 5000) + 1); ...
                                                  pick({'free', 'pro', 'team'}, [0.7 0.2 0.1], nnz(known))]);
  fields = [time; addr; method; path; num2cell(status); num2cell(latency); num2cell(bytes); agent; request; user];
  record = ['"time":"%s","remote_addr":"%s","method":"%s","path":"%s","status":%d,"latency_ms":%.3f,' ...
            '"bytes":%d,"user_agent":"%s","request_id":"%s","user":%s'];
  lines = records(['{' record '}'], fields);
  if mixed
    failed = status >= 500;
    [~, code] = ismember(status(failed), [500 502 503]);
    codes = {'upstream_timeout', 'upstream timed out after 30000 ms'; ...
             'bad_gateway', 'upstream closed the connection'; 'unavailable', 'service is draining'}(code, :)';
    lines(failed) = records(['{' record ',"error":{"code":"%s","message":"%s"}}'], [fields(:, failed); codes]);
    older = mod(1:n, 200) == 17 & ~failed;
    lines(older) = records(['{"request_id":"%s",' strrep(record, ',"request_id":"%s"', '') '}'], ...
                           fields([9 1:8 10], older));
  end
end

% N draws from CHOICES (a cell) with the probabilities P, in a row.
function c = pick(choices, p, n)
  [~, k] = histc(rand(1, n), [0 cumsum(p(1:end - 1)) / sum(p) Inf]);
  c = choices(k);
end

% One text of FORMAT a column of the cell FIELDS, in a row.
function lines = records(format, fields)
  lines = ostrsplit(sprintf([format "\n"], fields{:}), "\n")(1:end - 1);
end
